#!/usr/bin/env python3
"""The include-order check on small trees of its own: a clean tree passes, each planted crossing fails with
the file and the line named, and so does a tree without a folder that the order lists."""

import importlib.machinery
import importlib.util
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_layers"


def listed_folders():
    """The folders the order lists: the check fails on a tree that lacks one."""
    loader = importlib.machinery.SourceFileLoader("check_layers", str(SCRIPT))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return [folder for _, folders in module.LAYERS for folder in folders]


# A tree that keeps to the order: every listed folder holds a header, and the files below include from their
# own layer and lower ones; the backends, in platform/linux/ and its folders, include each other, and app/
# creates them.
CLEAN = {f"src/{folder}/placeholder.h": "#pragma once\n" for folder in listed_folders()}
CLEAN |= {
    "src/base/text.h": "#pragma once\n",
    "src/platform/clock.h": '#include "base/text.h"\n',
    "src/platform/linux/x11/x11_clock.h": '#include "platform/clock.h"\n#include "platform/linux/x11/x11.h"\n',
    "src/platform/linux/linux_clocks.h": '#include "platform/linux/x11/x11_clock.h"\n',
    "src/velto/config/config.h": '#include "json_kit/json_config.h"\n#include <QString>\n',
    "src/velto/multiplexers/tmux.h": '#include "velto/config/config.h"\n#include "velto/desktop/a.h"\n',
    "src/velto/keys/engine.h": '#include "velto/keys/tap.h"\n#include "velto/theme/look.h"\n',
    "src/velto/keys/settings/page.h": '#include "velto/settings/views/row.h"\n#include "velto/leader/menu.h"\n',
    "src/velto/app/wiring.cpp": '#include "platform/linux/linux_clocks.h"\n#include "velto/keys/engine.h"\n',
    "src/velto/cli/main.cpp": '#include "velto/app/wiring.h"\n#include "moc_main.cpp"\n',
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(SCRIPT), root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()


class CheckLayers(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run(CLEAN), (0, []))

    def test_each_crossing_is_named_with_its_file_and_line(self):
        cases = [
            ("a lower layer includes a higher one",
             {"src/velto/config/config.h": '#include <QString>\n\n#include "velto/multiplexers/tmux.h"\n'},
             "src/velto/config/config.h:3: includes velto/multiplexers/tmux.h, "
             "from desktop and multiplexers above config"),
            ("a kit includes a feature",
             {"src/json_kit/page.cpp": '# include "velto/voice/speech.h"\n'},
             "src/json_kit/page.cpp:1: includes velto/voice/speech.h, from features above kits"),
            ("a feature includes another",
             {"src/velto/leader/menu.cpp": '#include "velto/keys/engine.h"\n'},
             "src/velto/leader/menu.cpp:1: includes velto/keys/engine.h, another feature; "
             "features meet in app/"),
            ("a feature includes a backend",
             {"src/velto/keys/tap.cpp": '#include "platform/linux/x11/x11_clock.h"\n'},
             "src/velto/keys/tap.cpp:1: includes platform/linux/x11/x11_clock.h, a platform backend; "
             "only app/ and the programs create backends"),
            ("the shell includes a command",
             {"src/velto/app/shell.cpp": '#include "velto/cli/main.h"\n'},
             "src/velto/app/shell.cpp:1: includes velto/cli/main.h, from programs above app"),
            ("a feature includes its own settings page",
             {"src/velto/keys/tap.cpp": '#include "velto/keys/settings/page.h"\n'},
             "src/velto/keys/tap.cpp:1: includes velto/keys/settings/page.h, from settings above features"),
            ("a folder outside every layer",
             {"src/velto/gadgets/gadget.h": "#pragma once\n"},
             "src/velto/gadgets/gadget.h: in no layer; add its folder to the layers of scripts/check_layers"),
        ]
        for name, planted, expected in cases:
            with self.subTest(name):
                self.assertEqual(run({**CLEAN, **planted}), (1, [expected]))

    def test_a_listed_folder_that_does_not_exist_fails(self):
        # The order lists velto/voice; the tree has no such folder, as after a rename the order missed.
        tree = {name: text for name, text in CLEAN.items() if not name.startswith("src/velto/voice/")}
        self.assertEqual(run(tree), (1, ["src/velto/voice: listed in the layers of scripts/check_layers, "
                                         "but there is no such folder"]))

    def test_every_crossing_is_listed(self):
        planted = {"src/base/text.h": '#include "platform/clock.h"\n#include "velto/app/wiring.h"\n'}
        code, lines = run({**CLEAN, **planted})
        self.assertEqual(code, 1)
        self.assertEqual(len(lines), 2)


if __name__ == "__main__":
    unittest.main()
