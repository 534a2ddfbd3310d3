#!/usr/bin/python3
"""The UI layer's fake desktop portal, answering with whatever the test wrote last into the file
named by FAKE_CHOOSER_ANSWER: "cancel" cancels the chooser, anything else is the absolute path
chosen (an existing file to open, or where to save)."""
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "orvu_ui"))
import fake_portal  # noqa: E402

plain_handle = fake_portal.FileChooser._handle


def handle(self, kind, title, options, sender):
    with open(os.environ["FAKE_CHOOSER_ANSWER"]) as f:
        answer = f.read().strip()
    if answer == "cancel":
        title = "cancel"
    else:
        title = "chosen"
        fake_portal.CHOSEN = "file://" + urllib.parse.quote(answer)
    return plain_handle(self, kind, title, options, sender)


fake_portal.FileChooser._handle = handle

if __name__ == "__main__":
    sys.exit(fake_portal.main())
