/* Preloaded into Qtractor by the host tests: a machine without /dev/snd has no ALSA
 * sequencer, and Qtractor will not start its (JACK) audio engine without one. Every
 * sequencer call Qtractor makes succeeds on an empty sequencer: one client (us), no
 * other clients or ports, no events ever. The handle is never looked into by libasound,
 * since every call taking it is answered here. The *_sizeof/get/set helpers on info
 * structures are libasound's own. */
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct zc_fake_seq {
    int pipe_fds[2]; /* read end polled by Qtractor's MIDI thread; never written */
} zc_fake_seq;

#define SHIM_EXPORT __attribute__((visibility("default")))

SHIM_EXPORT int snd_seq_open(void** handle, const char* name, int streams, int mode)
{
    (void)name, (void)streams, (void)mode;
    zc_fake_seq* seq = calloc(1, sizeof *seq);
    if (seq == NULL)
        return -ENOMEM;
    if (pipe(seq->pipe_fds) != 0)
    {
        free(seq);
        return -errno;
    }
    *handle = seq;
    return 0;
}

SHIM_EXPORT int snd_seq_close(void* handle)
{
    zc_fake_seq* seq = handle;
    if (seq != NULL)
    {
        close(seq->pipe_fds[0]);
        close(seq->pipe_fds[1]);
        free(seq);
    }
    return 0;
}

SHIM_EXPORT int snd_seq_poll_descriptors_count(void* handle, short events)
{
    (void)handle, (void)events;
    return 1;
}

SHIM_EXPORT int snd_seq_poll_descriptors(void* handle, struct pollfd* fds, unsigned int space, short events)
{
    zc_fake_seq* seq = handle;
    if (space < 1)
        return 0;
    fds[0].fd = seq->pipe_fds[0];
    fds[0].events = (short)(events | POLLIN);
    fds[0].revents = 0;
    return 1;
}

/* Identity and ports: client 128, ports numbered from 0. */
SHIM_EXPORT int snd_seq_client_id(void* handle) { (void)handle; return 128; }
SHIM_EXPORT int snd_seq_set_client_name(void* handle, const char* name) { (void)handle, (void)name; return 0; }

static int next_port = 0;
SHIM_EXPORT int snd_seq_create_simple_port(void* handle, const char* name, unsigned int caps, unsigned int type)
{
    (void)handle, (void)name, (void)caps, (void)type;
    return __atomic_fetch_add(&next_port, 1, __ATOMIC_RELAXED);
}
SHIM_EXPORT int snd_seq_delete_simple_port(void* handle, int port) { (void)handle, (void)port; return 0; }
size_t snd_seq_port_info_sizeof(void);
SHIM_EXPORT int snd_seq_get_port_info(void* handle, int port, void* info)
{
    (void)handle, (void)port;
    memset(info, 0, snd_seq_port_info_sizeof());
    return 0;
}
SHIM_EXPORT int snd_seq_set_port_info(void* handle, int port, void* info) { (void)handle, (void)port, (void)info; return 0; }

/* Nobody else on the sequencer. */
SHIM_EXPORT int snd_seq_get_any_client_info(void* handle, int client, void* info) { (void)handle, (void)client, (void)info; return -ENOENT; }
SHIM_EXPORT int snd_seq_get_any_port_info(void* handle, int client, int port, void* info) { (void)handle, (void)client, (void)port, (void)info; return -ENOENT; }
SHIM_EXPORT int snd_seq_query_next_client(void* handle, void* info) { (void)handle, (void)info; return -ENOENT; }
SHIM_EXPORT int snd_seq_query_next_port(void* handle, void* info) { (void)handle, (void)info; return -ENOENT; }
SHIM_EXPORT int snd_seq_query_port_subscribers(void* handle, void* subs) { (void)handle, (void)subs; return -ENOENT; }
SHIM_EXPORT int snd_seq_subscribe_port(void* handle, void* sub) { (void)handle, (void)sub; return 0; }
SHIM_EXPORT int snd_seq_unsubscribe_port(void* handle, void* sub) { (void)handle, (void)sub; return 0; }

/* The queue: always queue 0, stopped at tick 0. */
SHIM_EXPORT int snd_seq_alloc_queue(void* handle) { (void)handle; return 0; }
SHIM_EXPORT int snd_seq_free_queue(void* handle, int q) { (void)handle, (void)q; return 0; }
SHIM_EXPORT int snd_seq_control_queue(void* handle, int q, int type, int value, void* ev) { (void)handle, (void)q, (void)type, (void)value, (void)ev; return 0; }
/* libasound's own sizes: the caller reads the structures after these calls. */
size_t snd_seq_queue_status_sizeof(void);
size_t snd_seq_queue_tempo_sizeof(void);
SHIM_EXPORT int snd_seq_get_queue_status(void* handle, int q, void* status)
{
    (void)handle, (void)q;
    memset(status, 0, snd_seq_queue_status_sizeof());
    return 0;
}
SHIM_EXPORT int snd_seq_get_queue_tempo(void* handle, int q, void* tempo)
{
    (void)handle, (void)q;
    memset(tempo, 0, snd_seq_queue_tempo_sizeof());
    return 0;
}
SHIM_EXPORT int snd_seq_set_queue_tempo(void* handle, int q, void* tempo) { (void)handle, (void)q, (void)tempo; return 0; }
SHIM_EXPORT int snd_seq_set_queue_timer(void* handle, int q, void* timer) { (void)handle, (void)q, (void)timer; return 0; }

/* Events: output is dropped, input never comes. */
SHIM_EXPORT int snd_seq_event_output(void* handle, void* ev) { (void)handle, (void)ev; return 0; }
SHIM_EXPORT int snd_seq_event_output_direct(void* handle, void* ev) { (void)handle, (void)ev; return 0; }
SHIM_EXPORT int snd_seq_drain_output(void* handle) { (void)handle; return 0; }
SHIM_EXPORT int snd_seq_drop_output(void* handle) { (void)handle; return 0; }
SHIM_EXPORT int snd_seq_drop_input(void* handle) { (void)handle; return 0; }
SHIM_EXPORT int snd_seq_event_input(void* handle, void** ev) { (void)handle; *ev = NULL; return -EAGAIN; }
SHIM_EXPORT int snd_seq_event_input_pending(void* handle, int fetch) { (void)handle, (void)fetch; return 0; }
SHIM_EXPORT int snd_seq_remove_events(void* handle, void* rmp) { (void)handle, (void)rmp; return 0; }
