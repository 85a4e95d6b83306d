#!/usr/bin/env python3
"""Writes the sync benchmark's repository and a drifted mirror of it.

usage: make_sync_repository.py WWW MIRROR ARCHIVES CHANGED CURL_CONFIG BASE_URL

WWW/share holds the index of ARCHIVES archives and the bytes of the CHANGED archives the mirror
lacks; MIRROR holds every archive as a sparse file of the index's size except those CHANGED ones,
whose local copies have another size. CURL_CONFIG fetches from BASE_URL what the program fetches,
the index and then the CHANGED files in the program's order, to where the program puts them in
MIRROR; CURL_CONFIG.index fetches the index alone."""
import os
import random
import sys

www, mirror, archives, changed, curl_config, base_url = sys.argv[1:7]
archives, changed = int(archives), int(changed)
rng = random.Random(20000)
categories = [f"cat{c:02d}/sub{s:02d}" for c in range(15) for s in range(10)]
entries = []
for i in range(archives):
    path = categories[i % len(categories)]
    name = f"Archive{i:05d}.lha"
    size = rng.randint(4_000, 60_000)
    entries.append((path, name, size))
drifted = set(rng.sample(range(archives), changed))

share = os.path.join(www, "share")
os.makedirs(share, exist_ok=True)
with open(os.path.join(share, "FULLINDEX.readme"), "w") as index:
    index.write("; the sync benchmark's repository\n")
    for path, name, size in entries:
        index.write(f"{path} {name} {size} : Archive of the benchmark\n")

payload = rng.randbytes(60_000)
for i in sorted(drifted):
    path, name, size = entries[i]
    folder = os.path.join(share, path)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(payload[:size])

for i, (path, name, size) in enumerate(entries):
    folder = os.path.join(mirror, path)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.truncate(size + 1 if i in drifted else size)

# The program walks the tree in its order: directories and names ascending.
with open(curl_config + ".index", "w") as config:
    config.write(f'url = "{base_url}/share/FULLINDEX.readme"\noutput = "{mirror}/FULLINDEX.readme"\n')
with open(curl_config, "w") as config:
    config.write(f'url = "{base_url}/share/FULLINDEX.readme"\noutput = "{mirror}/FULLINDEX.readme"\n')
    for i in sorted(drifted, key=lambda i: (entries[i][0], entries[i][1])):
        path, name, _ = entries[i]
        config.write(f'url = "{base_url}/share/{path}/{name}"\n')
        config.write(f'output = "{mirror}/{path}/{name}"\n')
