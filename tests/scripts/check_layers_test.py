#!/usr/bin/env python3
"""The include-order check on small trees of its own: a clean tree passes, each planted crossing fails with
the file and the line named."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_layers"

# A tree that keeps to the order: includes from its own layer and lower ones, a backend created in app/.
CLEAN = {
    "src/base/text.h": "#pragma once\n",
    "src/platform/clock.h": '#include "base/text.h"\n',
    "src/platform/linux/x11_clock.h": '#include "platform/clock.h"\n#include "platform/linux/x11.h"\n',
    "src/velto/config/config.h": '#include "json_kit/json_config.h"\n#include <QString>\n',
    "src/velto/multiplexers/tmux.h": '#include "velto/config/config.h"\n#include "velto/desktop/a.h"\n',
    "src/velto/keys/engine.h": '#include "velto/keys/tap.h"\n#include "velto/theme/look.h"\n',
    "src/velto/app/wiring.cpp": '#include "platform/linux/x11_clock.h"\n#include "velto/keys/engine.h"\n',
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
             {"src/velto/keys/tap.cpp": '#include "platform/linux/x11_clock.h"\n'},
             "src/velto/keys/tap.cpp:1: includes platform/linux/x11_clock.h, a platform backend; "
             "only app/ and the programs create backends"),
            ("the shell includes a command",
             {"src/velto/app/shell.cpp": '#include "velto/cli/main.h"\n'},
             "src/velto/app/shell.cpp:1: includes velto/cli/main.h, from programs above app"),
            ("a feature includes its own settings page",
             {"src/velto/voice/recorder.cpp": '#include "velto/voice/settings/voice_pane.h"\n'},
             "src/velto/voice/recorder.cpp:1: includes velto/voice/settings/voice_pane.h, "
             "from settings above features"),
            ("a folder outside every layer",
             {"src/velto/gadgets/gadget.h": "#pragma once\n"},
             "src/velto/gadgets/gadget.h: in no layer; add its folder to the layers of scripts/check_layers"),
        ]
        for name, planted, expected in cases:
            with self.subTest(name):
                self.assertEqual(run({**CLEAN, **planted}), (1, [expected]))

    def test_a_feature_settings_page_sits_with_the_settings(self):
        page = {"src/velto/voice/settings/voice_pane.cpp":
                '#include "velto/settings/views/row.h"\n#include "velto/voice/recorder.h"\n'}
        self.assertEqual(run({**CLEAN, **page}), (0, []))

    def test_every_crossing_is_listed(self):
        planted = {"src/base/text.h": '#include "platform/clock.h"\n#include "velto/app/wiring.h"\n'}
        code, lines = run({**CLEAN, **planted})
        self.assertEqual(code, 1)
        self.assertEqual(len(lines), 2)


if __name__ == "__main__":
    unittest.main()
