#!/usr/bin/env python3
"""Sessions and saved states of the Linux hosts, for the host tests.

  host-session.py write vst2|lv2 PLUGIN OUT.qtr [ID=VALUE ...]
      A session with one audio track holding the plug-in (VST2: the .so by file and index 0;
      LV2: the URI), its input monitored (passed through the plug-in) from a Master bus
      that connects to nothing by itself. VST2 values go in as the host's saved parameter values (Qtractor sets
      them after instantiating), and Channel Fader is mapped to MIDI controller 85; LV2 values go in as the saved plug-in state, in the form
      Qtractor writes it (Turtle, compressed, the plug-in's state string inside).
  host-session.py values SESSION.qtr
      What Qtractor saved for the first plug-in, one "KIND ID VALUE" line each:
      "host" lines are Qtractor's own parameter values (VST2 only: Qtractor keeps no LV2
      property values in a session), "state" lines the controls in the plug-in's saved state.
  host-session.py same-audio RECORDING.wav
      Whether every channel after the first of a recording (jack_rec, 32-bit) equals the first,
      sample for sample, and the first is not silent.
  host-session.py lv2-state DIR [ID=VALUE ...]
      A saved LV2 state as jalv and lilv keep one (DIR/manifest.ttl, DIR/state.ttl) with the
      plug-in's state holding these values, for "jalv -l DIR".
"""
import base64
import os
import re
import struct
import wave
import sys
import xml.etree.ElementTree as ET
import zlib

LV2_URI = "https://kor-pell.example/plugins/ZemlarkControl"
STATE_KEY = LV2_URI + ":StateString"
# JUCE's MemoryBlock::toBase64Encoding alphabet (not RFC 4648; bits low first).
JUCE_ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
# The plug-in's VST2 parameter index of each control the tests set (its control table order).
VST2_INDEX = {"ChFader": 36, "ChCut": 37}
# VST2 sessions map Channel Fader to this MIDI controller (channel 1), taken as it comes (no
# pick-up); 85 is not part of a 14-bit pair nor of (N)RPN.
FADER_CC = 85
STATE_MAGIC = b"VC2!"


def qt_compress(data):
    """qCompress: the length, big-endian, then a zlib stream."""
    return len(data).to_bytes(4, "big") + zlib.compress(data)


def qt_uncompress(data):
    return zlib.decompress(data[4:])


def juce_encode(data):
    bits = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(JUCE_ALPHABET[(bits >> (6 * i)) & 63] for i in range(chars)))


def juce_decode(text):
    size, chars = text.split(".", 1)
    bits = 0
    for i, c in enumerate(chars):
        bits |= JUCE_ALPHABET.index(c) << (6 * i)
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def state_xml(values):
    """The plug-in's state as JUCE's copyXmlToBinary writes it; controls not given keep their defaults."""
    attributes = "".join(' %s="%s"' % item for item in values.items())
    xml = ("<ZemlarkControl%s/>" % attributes).encode() + b"\0"
    return STATE_MAGIC + len(xml).to_bytes(4, "little") + xml


def state_controls(blob):
    if not blob.startswith(STATE_MAGIC):
        raise SystemExit("the saved state is not the plug-in's (%r)" % blob[:8])
    size = int.from_bytes(blob[4:8], "little")
    return ET.fromstring(blob[8:8 + size].rstrip(b"\0").decode()).attrib


def lv2_turtle(state, subject="<urn:qtractor:state>"):
    return ("%s\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n"
            "\tstate:state [\n\t\t<%s> \"%s\"\n\t] .\n" % (subject, LV2_URI, STATE_KEY, juce_encode(state)))


LV2_PREFIXES = """@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

"""


def lv2_state(directory, assignments):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "manifest.ttl"), "w") as f:
        f.write(LV2_PREFIXES + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n"
                "\trdfs:seeAlso <state.ttl> .\n" % LV2_URI)
    with open(os.path.join(directory, "state.ttl"), "w") as f:
        f.write(LV2_PREFIXES + lv2_turtle(state_xml(dict(a.split("=", 1) for a in assignments)), "<>"))


def write(fmt, plugin, out, assignments):
    values = dict(a.split("=", 1) for a in assignments)
    if fmt == "vst2":
        head = '<plugin type="VST2">\n     <filename>%s</filename>\n     <index>0</index>' % plugin
        params = "".join('\n      <param index="%d">%s</param>' % (VST2_INDEX[k], v) for k, v in values.items())
        body = ("<params>%s\n     </params>\n     <controllers>\n      <controller index=\"%d\" type=\"CONTROLLER\">"
                "<channel>0</channel><param>%d</param><hook>1</hook></controller>\n     </controllers>"
                % (params, VST2_INDEX["ChFader"], FADER_CC))
    else:
        head = '<plugin type="LV2">\n     <filename>%s</filename>\n     <index>0</index>' % LV2_URI
        blob = base64.b64encode(qt_compress(lv2_turtle(state_xml(values)).encode())).decode()
        body = ('<configs>\n      <config key="urn:qtractor:state#key" type="urn:qtractor:state#type">%s</config>\n'
                '     </configs>' % blob)
    with open(out, "w") as f:
        f.write("""<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="zc">
 <properties>
  <sample-rate>48000</sample-rate>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus mode="duplex" name="Master">
    <channels>2</channels>
    <auto-connect>0</auto-connect>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
  <track type="audio" name="Track 1">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <state>
    <monitor>1</monitor>
   </state>
   <plugins>
    %s
     <activated>1</activated>
     %s
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
""" % (head, body))


def values(path):
    plugin = ET.parse(path).getroot().find("tracks/track/plugins/plugin")
    if plugin is None:
        raise SystemExit("no plug-in in %s" % path)
    names = {index: name for name, index in VST2_INDEX.items()}
    for param in plugin.iterfind("params/param"):
        name = names.get(int(param.get("index")))
        if name:
            print("host", name, param.text.strip(), param.get("name") or "")
    for config in plugin.iterfind("configs/config"):
        blob = base64.b64decode("".join(config.text.split()))
        if config.get("key") == "chunk":
            state = qt_uncompress(blob)
        else:
            turtle = qt_uncompress(blob).decode()
            found = re.search(r'<%s>\s*"([^"]*)"' % re.escape(STATE_KEY), turtle)
            if not found:
                continue
            state = juce_decode(found.group(1))
        for name, value in state_controls(state).items():
            print("state", name, value)


def same_audio(path):
    with wave.open(path) as recording:
        channels, frames = recording.getnchannels(), recording.getnframes()
        if recording.getsampwidth() != 4 or channels < 2:
            raise SystemExit("%s: not a 32-bit recording of two or more ports" % path)
        samples = struct.unpack("<%di" % (frames * channels), recording.readframes(frames))
    source = samples[0::channels]
    if not any(source):
        raise SystemExit("%s: the source is silent" % path)
    for c in range(1, channels):
        differing = sum(1 for a, b in zip(source, samples[c::channels]) if a != b)
        if differing:
            raise SystemExit("%s: port %d differs from the source in %d of %d samples" % (path, c + 1, differing, frames))
    print("%d frames, %d ports equal to the source" % (frames, channels - 1))


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "write" and sys.argv[2] in ("vst2", "lv2"):
        write(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    elif len(sys.argv) == 3 and sys.argv[1] == "values":
        values(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "same-audio":
        same_audio(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "lv2-state":
        lv2_state(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
