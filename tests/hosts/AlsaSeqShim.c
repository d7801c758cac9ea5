/* Preloaded into Qtractor by the host tests: a machine without /dev/snd has no ALSA
 * sequencer, and Qtractor will not start its (JACK) audio engine without one. Every
 * sequencer call Qtractor makes succeeds on an empty sequencer: one client (us), no other
 * clients or ports, no output anywhere. libasound never sees the handle: every call taking
 * it is answered here (the *_sizeof/get/set helpers on info structures are libasound's own).
 *
 * Input: with ZC_SEQ_SHIM_INPUT naming a FIFO, each line "cc PORT CHANNEL PARAM VALUE" written
 * to it arrives as a MIDI controller event on Qtractor's port of that name (a bus: "Master"
 * is also its control bus), so a test can move what Qtractor maps to a MIDI controller. */
#define _GNU_SOURCE /* pipe2, dup3 */
#include <alsa/asoundlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define SHIM_EXPORT __attribute__((visibility("default")))

struct zc_fake_seq
{
    int input_fd; /* polled by Qtractor's MIDI input thread */
    int spare_fd; /* the write end of the pipe input_fd was made from */
    char pending[256];
    size_t pending_length;
    snd_seq_event_t event;
};

/* The ports Qtractor created, by name (the first ones; more are numbered, not named). */
#define NAMED_PORTS 16
static char port_names[NAMED_PORTS][64];
static int next_port = 0;

SHIM_EXPORT int snd_seq_open(snd_seq_t** handle, const char* name, int streams, int mode)
{
    (void)name, (void)streams, (void)mode;
    struct zc_fake_seq* seq = calloc(1, sizeof *seq);
    if (seq == NULL)
        return -ENOMEM;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        free(seq);
        return -errno;
    }
    seq->input_fd = fds[0];
    seq->spare_fd = fds[1];
    *handle = (snd_seq_t*)seq;
    return 0;
}

SHIM_EXPORT int snd_seq_close(snd_seq_t* handle)
{
    struct zc_fake_seq* seq = (struct zc_fake_seq*)handle;
    if (seq != NULL)
    {
        close(seq->input_fd);
        close(seq->spare_fd);
        free(seq);
    }
    return 0;
}

SHIM_EXPORT int snd_seq_poll_descriptors_count(snd_seq_t* handle, short events)
{
    (void)handle, (void)events;
    return 1;
}

SHIM_EXPORT int snd_seq_poll_descriptors(snd_seq_t* handle, struct pollfd* fds, unsigned int space, short events)
{
    struct zc_fake_seq* seq = (struct zc_fake_seq*)handle;
    if (space < 1)
        return 0;
    fds[0].fd = seq->input_fd;
    fds[0].events = (short)(events | POLLIN);
    fds[0].revents = 0;
    return 1;
}

/* Identity and ports: client 128, ports numbered from 0. */
SHIM_EXPORT int snd_seq_client_id(snd_seq_t* handle) { (void)handle; return 128; }
/* Qtractor opens two clients: its engine, which names itself and owns the buses, and an
 * unnamed one. Both poll for input, so the FIFO goes to the first that names itself (before
 * it polls), the others keep a pipe nothing is written to. */
static int fifo_taken = 0;
SHIM_EXPORT int snd_seq_set_client_name(snd_seq_t* handle, const char* name)
{
    (void)name;
    struct zc_fake_seq* seq = (struct zc_fake_seq*)handle;
    const char* fifo = getenv("ZC_SEQ_SHIM_INPUT");
    if (fifo == NULL || *fifo == '\0' || __atomic_exchange_n(&fifo_taken, 1, __ATOMIC_RELAXED))
        return 0;
    const int fd = open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC); /* read-write: never an end of file */
    if (fd < 0)
        return -errno;
    /* The same descriptor number, should it be polled already. */
    const int result = dup3(fd, seq->input_fd, O_CLOEXEC) < 0 ? -errno : 0;
    close(fd);
    return result;
}

SHIM_EXPORT int snd_seq_create_simple_port(snd_seq_t* handle, const char* name, unsigned int caps, unsigned int type)
{
    (void)handle, (void)caps, (void)type;
    const int port = __atomic_fetch_add(&next_port, 1, __ATOMIC_RELAXED);
    if (port < NAMED_PORTS && name != NULL)
        snprintf(port_names[port], sizeof port_names[port], "%s", name);
    return port;
}
SHIM_EXPORT int snd_seq_delete_simple_port(snd_seq_t* handle, int port) { (void)handle, (void)port; return 0; }
SHIM_EXPORT int snd_seq_get_port_info(snd_seq_t* handle, int port, snd_seq_port_info_t* info)
{
    (void)handle, (void)port;
    memset(info, 0, snd_seq_port_info_sizeof());
    return 0;
}
SHIM_EXPORT int snd_seq_set_port_info(snd_seq_t* handle, int port, snd_seq_port_info_t* info) { (void)handle, (void)port, (void)info; return 0; }

/* Nobody else on the sequencer. */
SHIM_EXPORT int snd_seq_get_any_client_info(snd_seq_t* handle, int client, snd_seq_client_info_t* info) { (void)handle, (void)client, (void)info; return -ENOENT; }
SHIM_EXPORT int snd_seq_get_any_port_info(snd_seq_t* handle, int client, int port, snd_seq_port_info_t* info) { (void)handle, (void)client, (void)port, (void)info; return -ENOENT; }
SHIM_EXPORT int snd_seq_query_next_client(snd_seq_t* handle, snd_seq_client_info_t* info) { (void)handle, (void)info; return -ENOENT; }
SHIM_EXPORT int snd_seq_query_next_port(snd_seq_t* handle, snd_seq_port_info_t* info) { (void)handle, (void)info; return -ENOENT; }
SHIM_EXPORT int snd_seq_query_port_subscribers(snd_seq_t* handle, snd_seq_query_subscribe_t* subs) { (void)handle, (void)subs; return -ENOENT; }
SHIM_EXPORT int snd_seq_subscribe_port(snd_seq_t* handle, snd_seq_port_subscribe_t* sub) { (void)handle, (void)sub; return 0; }
SHIM_EXPORT int snd_seq_unsubscribe_port(snd_seq_t* handle, snd_seq_port_subscribe_t* sub) { (void)handle, (void)sub; return 0; }

/* The queue: always queue 0, stopped at tick 0. */
SHIM_EXPORT int snd_seq_alloc_queue(snd_seq_t* handle) { (void)handle; return 0; }
SHIM_EXPORT int snd_seq_free_queue(snd_seq_t* handle, int q) { (void)handle, (void)q; return 0; }
SHIM_EXPORT int snd_seq_control_queue(snd_seq_t* handle, int q, int type, int value, snd_seq_event_t* ev) { (void)handle, (void)q, (void)type, (void)value, (void)ev; return 0; }
SHIM_EXPORT int snd_seq_get_queue_status(snd_seq_t* handle, int q, snd_seq_queue_status_t* status)
{
    (void)handle, (void)q;
    memset(status, 0, snd_seq_queue_status_sizeof());
    return 0;
}
SHIM_EXPORT int snd_seq_get_queue_tempo(snd_seq_t* handle, int q, snd_seq_queue_tempo_t* tempo)
{
    (void)handle, (void)q;
    memset(tempo, 0, snd_seq_queue_tempo_sizeof());
    return 0;
}
SHIM_EXPORT int snd_seq_set_queue_tempo(snd_seq_t* handle, int q, snd_seq_queue_tempo_t* tempo) { (void)handle, (void)q, (void)tempo; return 0; }
SHIM_EXPORT int snd_seq_set_queue_timer(snd_seq_t* handle, int q, snd_seq_queue_timer_t* timer) { (void)handle, (void)q, (void)timer; return 0; }

/* Output goes nowhere. */
SHIM_EXPORT int snd_seq_event_output(snd_seq_t* handle, snd_seq_event_t* ev) { (void)handle, (void)ev; return 0; }
SHIM_EXPORT int snd_seq_event_output_direct(snd_seq_t* handle, snd_seq_event_t* ev) { (void)handle, (void)ev; return 0; }
SHIM_EXPORT int snd_seq_drain_output(snd_seq_t* handle) { (void)handle; return 0; }
SHIM_EXPORT int snd_seq_drop_output(snd_seq_t* handle) { (void)handle; return 0; }
SHIM_EXPORT int snd_seq_drop_input(snd_seq_t* handle) { (void)handle; return 0; }
SHIM_EXPORT int snd_seq_remove_events(snd_seq_t* handle, snd_seq_remove_events_t* rmp) { (void)handle, (void)rmp; return 0; }

/* Input: one line of the FIFO per event. Qtractor calls this only after a poll said the FIFO
 * is readable, and uses the event without a check: there is always one (SND_SEQ_EVENT_NONE,
 * which it ignores, when no whole line is there). */
static char* pending_line(struct zc_fake_seq* seq)
{
    char* end = memchr(seq->pending, '\n', seq->pending_length);
    if (end == NULL && seq->pending_length < sizeof seq->pending)
    {
        const ssize_t got = read(seq->input_fd, seq->pending + seq->pending_length, sizeof seq->pending - seq->pending_length);
        if (got > 0)
            seq->pending_length += (size_t)got;
        end = memchr(seq->pending, '\n', seq->pending_length);
    }
    if (end == NULL && seq->pending_length == sizeof seq->pending)
        seq->pending_length = 0; /* a line longer than the buffer: dropped */
    return end;
}

SHIM_EXPORT int snd_seq_event_input(snd_seq_t* handle, snd_seq_event_t** ev)
{
    struct zc_fake_seq* seq = (struct zc_fake_seq*)handle;
    memset(&seq->event, 0, sizeof seq->event);
    seq->event.type = SND_SEQ_EVENT_NONE;
    *ev = &seq->event;
    char* end = pending_line(seq);
    if (end == NULL)
        return -EAGAIN;
    *end = '\0';
    char name[64];
    unsigned channel = 0, param = 0;
    int value = 0, port = NAMED_PORTS;
    if (sscanf(seq->pending, "cc %63s %u %u %d", name, &channel, &param, &value) == 4 && channel < 16 && param < 128)
        for (port = 0; port < NAMED_PORTS && strcmp(port_names[port], name) != 0; ++port)
            continue;
    if (port < NAMED_PORTS && port < __atomic_load_n(&next_port, __ATOMIC_RELAXED))
    {
        seq->event.type = SND_SEQ_EVENT_CONTROLLER;
        seq->event.source.client = 129; /* not 0: Qtractor takes events from client 0 (the system) as port announcements */
        seq->event.dest.client = 128;
        seq->event.dest.port = (unsigned char)port;
        seq->event.data.control.channel = (unsigned char)channel;
        seq->event.data.control.param = param;
        seq->event.data.control.value = value;
    }
    const size_t used = (size_t)(end - seq->pending) + 1;
    memmove(seq->pending, seq->pending + used, seq->pending_length - used);
    seq->pending_length -= used;
    return 1;
}

SHIM_EXPORT int snd_seq_event_input_pending(snd_seq_t* handle, int fetch)
{
    struct zc_fake_seq* seq = (struct zc_fake_seq*)handle;
    (void)fetch;
    return memchr(seq->pending, '\n', seq->pending_length) != NULL;
}
