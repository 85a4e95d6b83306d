#!/usr/bin/env python3
"""Writes an index "FULLINDEX.readme" of ARCHIVES archives that reads like a real repository's, for
the figures that depend on how well the index compresses.

usage: make_index.py INDEX ARCHIVES

Each line is "path name size : description", grouped by directory (about 150, in two levels) and
sorted by name within one, as a site lists them. Names are made-up words with versions and a few
archive suffixes; sizes spread from 1 KB to about 20 MB; descriptions of 10 to 70 characters are
drawn from a vocabulary of some 500 English words with the word frequencies of English (the most
common word about 1/rank as often as the first), mixed with version numbers, counts, made-up names
and the platform tags real descriptions carry. The same ARCHIVES give the same file."""
import itertools
import random
import sys

TOP = ["biz", "comm", "demo", "dev", "disk", "docs", "game", "gfx", "hard", "misc", "mods", "mus", "pix", "text",
       "util"]
SUB = ["arc", "edit", "misc", "play", "puzzle", "shoot", "sys", "tool", "wb", "xtra"]
SUFFIXES = [".lha"] * 12 + [".lzx"] * 3 + [".zip", ".tar.gz", ".dms"]
SYLLABLES = ("ka ro mi zu te lo an bi qu ex ne ta vo sh ri ul pa dor gen mat fix ple tron nix sta vid "
             "mor cal ven dex sol tur hal pix ber cor lin max zen").split()

# Word classes, each roughly by how often its words come in descriptions.
ADJECTIVES = """new small simple fast free full old classic great nice good better easy quick little big tiny
complete powerful useful handy friendly portable configurable flexible stable faster smaller improved
enhanced optimised rewritten original official final beta experimental extra special real virtual random
automatic optional several different various public multi english german french italian 3D 2D vector
colourful short long hidden secret bonus working graphical textual shareware freeware""".split()
NOUNS = """game tool player version update editor program library file demo music graphics sound disk
system utility screen text data viewer patch commander font icon mouse keyboard joystick menu window
release source archive packer cruncher module tracker sample level score puzzle strategy adventure
platform arcade racing space war board card chess logic quiz picture image animation colour palette
raytracer renderer paint bitmap sprite scroller intro effect plasma starfield tunnel party network mail
news client server browser terminal chat printer driver device drive floppy cdrom memory cpu clock
timer benchmark monitor checker backup copier repair recovery toolkit collection pack bundle series
magazine diskmag guide manual tutorial reference example documentation converter loader saver datatype
plugin script command shell console workbench desktop mode resolution display card assembler compiler
debugger linker language interface gui class gadget requester handler emulator catalog locale
translation database address calendar diary recipe genealogy football soccer golf tennis weather
account slideshow jukebox sequencer synthesizer mixer recorder clipboard timezone alarm screensaver
blanker backdrop theme skin""".split()
VERBS = """plays shows views makes creates edits loads saves prints finds searches sorts lists replaces
converts packs unpacks checks tests repairs recovers copies renders draws mixes records sends reads
writes fetches patches fixes adds removes emulates runs opens closes""".split()
TEMPLATES = [
    "{adj} {noun} {noun}", "{adj} {noun}", "{noun} {noun}", "{noun} {noun} for {noun}s",
    "{adj} {noun} for {Name}", "{adj} {noun} with {count} {noun}s", "{verb} and {verb} {noun}s",
    "{verb} {noun}s from {Name}", "{noun} that {verb} {noun}s", "{Name} {version}, {adj} {noun}",
    "{version} of the {adj} {noun}", "{adj} {noun} {tag}", "{noun} {noun} {tag}",
    "{adj} {noun} of {count} {noun}s", "update of {Name} to {version}", "{Name} {noun} {version}",
    "{noun} for the {Name} {noun}", "a {adj} {noun} {noun}", "the {adj} {noun} of {Name}",
    "{verb} your {noun}s", "{count} {noun}s and {count} {noun}s", "fixes {noun} {noun} bugs",
    "{adj} {adj} {noun}", "{noun} {verb} {noun}s in {noun}s", "{Name}: {adj} {noun} {noun}",
]
TAGS = ["(OS3.x)", "(OS4)", "(68k)", "(PPC)", "(68020+)", "(AGA)", "(ECS)", "(MUI)", "(RTG)", "(WB2.0+)",
        "for OS4", "for AmigaOS 3.1", "needs MUI", "needs AGA", "68060 version", "source included", "with source",
        "ReAction GUI", "(update)", "(bugfix)"]
SEPARATORS = [", ", " - ", "; ", " and ", ", with ", " + "]

def made_up_word(rng, capital=True):
    word = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4)))
    return word.capitalize() if capital else word


def version(rng):
    major, minor = rng.randint(0, 12), rng.randint(0, 99)
    text = f"{major}.{minor}" if rng.random() < 0.7 else f"{major}.{minor}.{rng.randint(0, 20)}"
    return rng.choice(["V", "v", "", "version "]) + text + rng.choice(["", "", "", "b", "a", " beta"])


def zipf(rng, words, cumulative):
    return rng.choices(words, cum_weights=cumulative[:len(words)])[0]


def phrase(rng, cumulative):
    slots = {
        "adj": lambda: zipf(rng, ADJECTIVES, cumulative), "noun": lambda: zipf(rng, NOUNS, cumulative),
        "verb": lambda: zipf(rng, VERBS, cumulative), "Name": lambda: made_up_word(rng),
        "count": lambda: str(rng.choice([2, 3, 4, 8, 10, 12, 16, 20, 32, 50, 64, 100, 256, rng.randint(1, 999)])),
        "version": lambda: version(rng), "tag": lambda: rng.choice(TAGS),
    }
    text = rng.choice(TEMPLATES)
    while "{" in text:
        start = text.index("{")
        end = text.index("}", start)
        text = text[:start] + slots[text[start + 1:end]]() + text[end + 1:]
    return text


def description(rng, cumulative):
    length = rng.randint(10, 70)
    text = phrase(rng, cumulative)
    while len(text) < length:
        text += rng.choice(SEPARATORS) + phrase(rng, cumulative)
    if len(text) > 70:
        text = text[:70].rsplit(" ", 1)[0].rstrip(",;:+-")
    tag = rng.choice(TAGS)
    if rng.random() < 0.15 and len(text) + 1 + len(tag) <= 70:
        text += " " + tag
    return text[0].upper() + text[1:]


def archive_name(rng):
    name = made_up_word(rng)
    roll = rng.random()
    if roll < 0.35:
        name += str(rng.randint(1, 99))
    elif roll < 0.5:
        name += "_" + f"{rng.randint(0, 9)}.{rng.randint(0, 99)}"
    elif roll < 0.6:
        name += rng.choice(["-Demo", "-Update", "-Src", "OS4", "PPC", "Data", "Fix"])
    return name + rng.choice(SUFFIXES)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    index_path, archives = sys.argv[1], int(sys.argv[2])
    rng = random.Random(archives)
    longest = max(len(ADJECTIVES), len(NOUNS), len(VERBS))
    cumulative = list(itertools.accumulate(1.0 / (rank + 1) for rank in range(longest)))
    directories = [f"{top}/{sub}" for top in TOP for sub in SUB]
    listed = {directory: set() for directory in directories}
    for _ in range(archives):
        names = listed[rng.choice(directories)]
        name = archive_name(rng)
        while name in names:
            name = archive_name(rng)
        names.add(name)
    with open(index_path, "w") as index:
        index.write("; FULLINDEX.readme: every archive of the repository, as path name size : description\n")
        for directory in directories:
            for name in sorted(listed[directory]):
                size = min(int(rng.lognormvariate(11.5, 1.4)), 20_000_000) + 1024
                index.write(f"{directory} {name} {size} : {description(rng, cumulative)}\n")


if __name__ == "__main__":
    main()
