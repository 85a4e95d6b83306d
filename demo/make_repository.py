#!/usr/bin/env python3
"""Writes the demo repository: share/<category>/<archive> with readmes, and share/FULLINDEX.readme.

Usage: make_repository.py OUTDIR
The content is the same on every run, so a mirror made from it stays Equal across runs.
"""
import os
import random
import sys

CATEGORIES = {
    "game/puzzle": ["Blocks", "Crossword", "Sokoban", "MineField", "Tangram"],
    "game/strategy": ["Conquest", "HexWar", "Kingdoms", "Empire"],
    "game/shoot": ["Asteroids", "StarRaid", "Invaders"],
    "util/arc": ["LhaTool", "UnZipper", "TarBall", "XPack"],
    "util/text": ["TextEdit", "WordCount", "Diffy"],
    "util/misc": ["Clock", "Calendar", "DiskSpeed", "MemMon"],
    "mus/play": ["ModPlayer", "WavPlay", "MidiBox"],
    "gfx/edit": ["PixelPaint", "IconEdit", "Viewer"],
    "dev/c": ["TinyCC", "MakeTool", "DebugKit"],
    "comm/net": ["MailBox", "NewsReader", "FtpClient", "IrcChat"],
    "docs/misc": ["Tutorial", "FAQ"],
}

WORDS = ("fast small classic improved portable colourful simple tiny complete friendly "
         "powerful new old retro update fixed version with sound graphics support for the "
         "and a of tool game player editor reader viewer").split()


def describe(rng, name):
    words = [rng.choice(WORDS) for _ in range(rng.randint(2, 8))]
    return " ".join(words).capitalize()[:70]


def main():
    # An option such as --help is no directory to write a repository into.
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    share = os.path.join(sys.argv[1], "share")
    rng = random.Random(2008)
    index = ["; RavelportGUI demo repository", "; path name size : description"]
    for category, names in CATEGORIES.items():
        folder = os.path.join(share, category)
        os.makedirs(folder, exist_ok=True)
        for base in names:
            archive = f"{base}.lha"
            size = rng.randint(2_000, 60_000)
            with open(os.path.join(folder, archive), "wb") as f:
                f.write(rng.randbytes(size))
            description = describe(rng, base)
            with open(os.path.join(folder, f"{base}_lha.readme"), "w") as f:
                f.write(f"Short:    {description}\nType:     {category}\n\n{base} is a demo archive.\n")
            index.append(f"{category} {archive} {size} : {description}")
    with open(os.path.join(share, "FULLINDEX.readme"), "w") as f:
        f.write("\n".join(index) + "\n")


if __name__ == "__main__":
    main()
