"""The README's picture: the page of the bundled examples/menu.src as headless Chromium
shows it, the screen alone (640x400).

  readme_image.py BIN_DIR OUT.png            makes it
  readme_image.py --check BIN_DIR IMAGE.png  makes it again and compares the pixels
"""

import os
import subprocess
import sys
import tempfile

from PIL import Image

import pages

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
# Only the screen, at the top left; blinking cells held lit.
SCREEN_ONLY = ("<style>body{margin:0!important;padding:0!important}"
               "h1,h2,footer{display:none!important}"
               "*{animation-play-state:paused!important;animation-delay:0s!important}"
               "</style>")


def make_image(bin_dir, scratch):
    page = os.path.join(scratch, "menu.html")
    subprocess.run([os.path.join(bin_dir, "vorn"), "view", "--html", page, "menu.src"],
                   cwd=os.path.join(TOP, "examples"), check=True)
    with open(page, encoding="utf-8") as source:
        text = source.read()
    shown = os.path.join(scratch, "menu-screen.html")
    with open(shown, "w", encoding="utf-8") as out:
        out.write(text.replace("</head>", SCREEN_ONLY + "\n</head>", 1))
    return pages.Browser(scratch).screenshot(shown, 640, 400)


def main():
    check = sys.argv[1] == "--check"
    bin_dir, image_path = sys.argv[2:4] if check else sys.argv[1:3]
    with tempfile.TemporaryDirectory(prefix="vorn-readme-") as scratch:
        image = make_image(os.path.abspath(bin_dir), scratch)
        if not check:
            image.save(image_path, optimize=True)
            print("wrote " + image_path)
            return 0
        committed = Image.open(image_path).convert("RGB")
        if committed.size != image.size or committed.tobytes() != image.tobytes():
            print("FAIL: %s differs from the page as it is drawn now; make it again with "
                  "tools/readme_screenshot.sh" % image_path)
            return 1
        print("%s matches the page as it is drawn now" % image_path)
        return 0


if __name__ == "__main__":
    sys.exit(main())
