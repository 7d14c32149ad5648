#!/usr/bin/python3
"""Synthesises the client's three sounds and writes them as MP3 files with an ID3v2 tag.

Usage: /usr/bin/python3 make-sounds.py OUTDIR
Writes OUTDIR/message.mp3 (new-message chime), OUTDIR/call.mp3 (one ring cycle, played looping)
and OUTDIR/hangup.mp3 (call-ended tone). The samples are made here with the standard library;
encoding needs GStreamer's lamemp3enc and id3v2mux through PyGObject (Debian python3-gi,
gir1.2-gstreamer-1.0, gstreamer1.0-plugins-good). Only regenerating the committed files needs them.
"""
import math
import os
import struct
import sys
import tempfile
import wave

RATE = 22050


def tone(freqs, seconds, attack=0.01, decay=6.0, volume=0.5):
    """A sum of sines with a short linear attack and an exponential decay."""
    count = int(RATE * seconds)
    out = []
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, t / attack) * math.exp(-decay * t)
        value = sum(math.sin(2 * math.pi * f * t) for f in freqs) / len(freqs)
        out.append(volume * envelope * value)
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def message():
    return tone([880, 1760], 0.16, decay=10) + tone([1318.5, 2637], 0.34, decay=9)


def call():
    # Two short bursts of a two-frequency ring, then a pause; the player loops it.
    burst = tone([440, 480], 0.4, attack=0.02, decay=0.8, volume=0.45)
    return burst + silence(0.2) + burst + silence(1.6)


def hangup():
    return tone([620], 0.18, decay=4) + silence(0.07) + tone([520], 0.18, decay=4) + silence(0.07) + tone([420], 0.3, decay=5)


def write_wav(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def encode(wav_path, mp3_path, title):
    import gi

    gi.require_version("Gst", "1.0")
    from gi.repository import Gst

    Gst.init(None)
    pipeline = Gst.parse_launch(
        f'filesrc location="{wav_path}" ! wavparse ! audioconvert ! audioresample ! '
        f"lamemp3enc target=bitrate bitrate=64 cbr=true ! "
        f'id3v2mux name=tag ! filesink location="{mp3_path}"'
    )
    pipeline.get_by_name("tag").merge_tags(
        Gst.TagList.new_from_string(f'taglist,title="{title}",artist="Lumo IM+"'), Gst.TagMergeMode.REPLACE
    )
    pipeline.set_state(Gst.State.PLAYING)
    message = pipeline.get_bus().timed_pop_filtered(Gst.CLOCK_TIME_NONE, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    pipeline.set_state(Gst.State.NULL)
    if message.type == Gst.MessageType.ERROR:
        error, debug = message.parse_error()
        sys.exit(f"encoding {mp3_path} failed: {error.message} ({debug})")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, samples in (("message", message()), ("call", call()), ("hangup", hangup())):
            wav_path = os.path.join(work, name + ".wav")
            write_wav(wav_path, samples)
            encode(wav_path, os.path.join(outdir, name + ".mp3"), name)


if __name__ == "__main__":
    main()
