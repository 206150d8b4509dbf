#!/usr/bin/env python3
# Another application's GTK entry for tests: `gtk_entry_program.py FILE` shows a top-level entry that writes
# its whole text to FILE after every change, and creates FILE, empty, once the entry has the keyboard focus.
# It takes whatever input method its environment names (GTK_IM_MODULE). SIGUSR1 empties the entry.
import os
import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    path = sys.argv[1]
    window = Gtk.Window(title="field")
    entry = Gtk.Entry()
    window.add(entry)
    window.set_default_size(600, 40)

    def save(*_):
        with open(path + ".part", "w", encoding="utf-8") as part:
            part.write(entry.get_text())
        os.replace(path + ".part", path)
        return False

    def clear():
        entry.set_text("")
        return GLib.SOURCE_CONTINUE

    entry.connect("changed", save)
    entry.connect("focus-in-event", save)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, clear)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


main()
