#!/usr/bin/env python3
"""make_demo_content.py: the content servers of a small fake game, as files.

    make_demo_content.py --out DIR --base-url URL [--seed N]
                         [--launcher-folder DIR [--launcher-cef]]
    make_demo_content.py --out DIR --launcher-only --launcher-folder DIR
                         [--launcher-cef]

Writes, below DIR, everything the launcher asks its directory service and
its content servers for, for three versions of a fake game "Varnholt" of
about two hundred and fifty files (three of them a few MiB):

  gate/<release>/get/urls       the directory reply of a release
  gate/<release>/pre_download   the pre-download gate reply of a release
  cdn/<version>/version_map.txt the version map of a version
  cdn/<version>/<path>          every file of that version, whole
  cdn/<version>/patchs/<previous>/patch_list.txt
                                the patches from the previous version ...
  cdn/<version>/patchs/<previous>/<path><suffix>
                                ... each a patch container (bsdiff, then
                                testing/bsdiff_to_container.py)
  launcher/launcher_version_map.txt
                                the map of --launcher-folder's launcher files
                                (only with that option)
  launcher/cef/...              with --launcher-cef: the browser folder
                                "cef", listed in that map too, which the
                                launcher's own update fetches and stages and
                                its replace step puts beside the program
  activity/index.html           the activity page the directory replies
                                name as "ActivityAddr"
  demo_content.json             what was made: versions, releases, the URLs
                                and, per version pair, the paths patched,
                                fetched whole and removed

--launcher-only rewrites only launcher/ (the launcher's own content, as a
new launcher release would change it) and leaves the rest of DIR as it is.

URL is the base under which DIR is served ("https://127.0.0.1:PORT/demo/");
the replies name the content servers below it. The directory service's
request names carry a query ("get/urls?key=...&udid=..."); a static server
that looks files up by the path alone (nginx's try_files $uri) answers
them from these files.

Releases: one per version, each announcing that version; the release of
the second also offers the third as the next version to pre-download. The
game's version maps and patch lists hold the files as root members beside
"version": {"md5": <version>}. The servers of a version offer ".patch"
files when "ZELT.exe" changed and ".zvdiff" files otherwise (the launcher
probes "ZELT.exe.patch" to tell), so the two updates use the two suffixes.
"ZELT.exe" is a shell script that writes its command line to
"zelt_command_line.txt" in its working folder.

Deterministic: the same seed and URL give the same bytes. Needs Python 3's
standard library and the bsdiff program (Debian package bsdiff).
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from bsdiff_to_container import convert  # noqa: E402  testing/bsdiff_to_container.py

VERSIONS = ["10077_0_1", "10077_0_2", "10077_0_3"]
# Releases: the version the directory service announces, and the next one
# it offers for pre-download ("" for none).
RELEASES = [("10077_0_1", ""), ("10077_0_2", "10077_0_3"), ("10077_0_3", "")]
LAUNCHER_VERSION = "1.0.0"
# The browser folder the launcher's own update delivers: its presence beside
# the program switches the web view on (the engine is the system's WebKitGTK).
CEF_FILES = {
    "cef/README.txt": b"The launcher's web view runs while this folder lies beside the program.\n"
                      b"Its pages are drawn by WebKitGTK.\n",
    "cef/dummy_cmd.exe": b"#!/bin/sh\nexit 0\n",
}

ACTIVITY_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Varnholt - Spring Festival</title>
<style>
  html, body { margin: 0; height: 100%; overflow: hidden; }
  body { font: 15px/1.35 "DejaVu Sans", sans-serif; color: #f5e6c8;
         background: linear-gradient(160deg, #2c3e64 0%, #1b2233 55%, #3a2a1a 100%); }
  .card { box-sizing: border-box; height: 100%; padding: 22px 26px; display: flex; flex-direction: column; }
  .tag { align-self: flex-start; padding: 3px 10px; border-radius: 11px; background: #9be15d;
         color: #1b2233; font-weight: bold; font-size: 12px; letter-spacing: 1px; }
  h1 { margin: 12px 0 6px; font-size: 30px; color: #ffc93c; text-shadow: 0 2px 0 #5a3a12; }
  p { margin: 0 0 10px; color: #dcdcdc; }
  .days { display: flex; gap: 8px; margin: 6px 0 0; }
  .day { flex: 1; padding: 8px 0; text-align: center; border-radius: 6px; background: rgba(255,255,255,0.08); }
  .day b { display: block; font-size: 18px; color: #ffffff; }
  .spacer { flex: 1; }
  .row { display: flex; align-items: center; justify-content: space-between; }
  a.more { padding: 9px 18px; border-radius: 6px; background: #ffc93c; color: #5a3a12;
           font-weight: bold; text-decoration: none; }
  .lang { font-size: 12px; color: #9e9e9e; }
</style>
</head>
<body>
<div class="card">
  <span class="tag">EVENT</span>
  <h1>Spring Festival</h1>
  <p>Every keep brings in two harvests a day. Rally your banner before the thaw ends!</p>
  <div class="days">
    <div class="day"><b>x2</b>harvest</div>
    <div class="day"><b>7</b>days</div>
    <div class="day"><b>30</b>rewards</div>
  </div>
  <div class="spacer"></div>
  <div class="row">
    <span class="lang" id="lang">language: en</span>
    <a class="more" id="more" href="https://www.varnholt.example/events/spring" target="_blank">Read more</a>
  </div>
</div>
<script>
  var lang = new URLSearchParams(location.search).get("lang");
  if (lang) document.getElementById("lang").textContent = "language: " + lang;
</script>
</body>
</html>
"""
MIB = 1024 * 1024
# A file the launcher also copies to a second name in the game folder.
SECOND_NAME_FILE = "ZELT_Data/Resources/unity_default_resources"

ZELT_SCRIPT = """#!/bin/sh
# Fake game client of the demo game, {version}: records its command line.
printf '%s\\n' "$0" "$@" > zelt_command_line.txt
"""

# The launcher's own files, as its version-map tool lists them.
LAUNCHER_FILES = ["launcher.exe", "resources.zip", "SourceHanSansCNRegular.ttf",
                  "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf", "NotoSansHans-Regular.ttf"]

SMALL_FOLDERS = ["data/units", "data/maps", "data/ui", "config", "locale/en", "locale/vi",
                 "shaders", "data/sound/fx"]


def md5_of(data):
    return hashlib.md5(data).hexdigest()


def map_text(version, files):
    """A version map in the layout the launcher's tool writes: the version
    text as a string beside the "list" of files."""
    entries = {path: {"md5": md5_of(data), "size": len(data)} for path, data in files.items()}
    return json.dumps({"version": version, "list": entries}, indent="\t", sort_keys=True)


def server_map_text(version, files):
    """A version map as the content servers publish the game's: the files
    are the root's members, and "version" among them is an object whose
    "md5" holds the version text (the form the engine reads the remote and
    the pre-download version from)."""
    root = {path: {"md5": md5_of(data), "size": len(data)} for path, data in files.items()}
    root["version"] = {"md5": version}
    return json.dumps(root, indent="\t", sort_keys=True)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ------------------------------------------------------------------ content

def small_file(rng, path):
    size = rng.choice([64, 300, 1200, 4000, 9000, 24000]) + rng.randrange(0, 200)
    if path.endswith((".txt", ".json", ".xml")):
        words = [b"varnholt", b"keep", b"march", b"river", b"gate", b"iron", b"harvest"]
        out = bytearray()
        while len(out) < size:
            out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
        return bytes(out[:size])
    return rng.randbytes(size)


def first_version(rng):
    files = {"ZELT.exe": ZELT_SCRIPT.format(version=VERSIONS[0]).encode()}
    # The large files: a changed one, one that changes later, one never.
    files["data/big/world.pak"] = rng.randbytes(3 * MIB + 1234)
    files["data/big/voices.pak"] = rng.randbytes(2 * MIB + 77)
    files["data/big/movie.pak"] = rng.randbytes(4 * MIB)
    # Listed under this name, kept on disk under a second one as well.
    files[SECOND_NAME_FILE] = rng.randbytes(300000)
    files["data/ui/main menu.xml"] = small_file(rng, "x.xml")
    extensions = [".bin", ".txt", ".json", ".dat"]
    for i in range(240):
        folder = SMALL_FOLDERS[i % len(SMALL_FOLDERS)]
        path = "%s/file_%03d%s" % (folder, i, extensions[i % len(extensions)])
        files[path] = small_file(rng, path)
    return files


def edited(rng, data, spans):
    """`data` with `spans` short stretches replaced, one inserted."""
    out = bytearray(data)
    for _ in range(spans):
        length = min(len(out), rng.randrange(16, 4096))
        at = rng.randrange(0, len(out) - length + 1)
        out[at:at + length] = rng.randbytes(length)
    at = rng.randrange(0, len(out) + 1)
    out[at:at] = rng.randbytes(rng.randrange(1, 300))
    return bytes(out)


def next_version(rng, previous, version, number, large_changed, zelt_changed):
    """The files of `version` made from `previous`; returns (files, patched)."""
    files = dict(previous)
    small = sorted(p for p in previous
                   if not p.startswith(("data/big/", "ZELT_Data/")) and p != "ZELT.exe")
    changed = rng.sample(small, 26)
    for path in changed:
        files[path] = edited(rng, files[path], 2)
    for path in rng.sample([p for p in small if p not in changed], 5):
        del files[path]
    for i in range(7):
        folder = SMALL_FOLDERS[(i + number) % len(SMALL_FOLDERS)]
        path = "%s/added_%d_%02d.bin" % (folder, number, i)
        files[path] = small_file(rng, path)
    for path in large_changed:
        files[path] = edited(rng, files[path], 3)
    if zelt_changed:
        files["ZELT.exe"] = ZELT_SCRIPT.format(version=version).encode()
    # About half of the changed files get a patch; the others and the added
    # ones are fetched whole.
    patched = sorted(changed[::2] + large_changed + (["ZELT.exe"] if zelt_changed else []))
    return files, patched


def make_patch(work, old, new):
    old_path, new_path, patch_path = (os.path.join(work, n) for n in ("old", "new", "patch"))
    write(old_path, old)
    write(new_path, new)
    subprocess.run(["bsdiff", old_path, new_path, patch_path], check=True)
    with open(patch_path, "rb") as f:
        return convert(f.read())


# -------------------------------------------------------------------- trees

def place_files(cdn, files, previous_cdn, previous_files):
    """Writes the whole files; an unchanged file is a hard link to the
    previous version's copy (a copy where links are not possible)."""
    for path, data in files.items():
        target = os.path.join(cdn, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if previous_files is not None and previous_files.get(path) == data:
            source = os.path.join(previous_cdn, path)
            try:
                os.link(source, target)
                continue
            except OSError:
                pass
        write(target, data)


def launcher_map(folder, extra_files):
    """The map the version-map tool writes for a launcher folder, with
    `extra_files` (path -> bytes) listed beside the folder's own."""
    files = dict(extra_files)
    names = list(LAUNCHER_FILES)
    cef = os.path.join(folder, "cef")
    for base, dirs, found in os.walk(cef):
        dirs.sort()
        for name in sorted(found):
            names.append(os.path.relpath(os.path.join(base, name), folder).replace(os.sep, "/"))
    for name in names:
        try:
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
        except OSError:
            continue
    return map_text(LAUNCHER_VERSION, files)


def write_launcher(out, launcher_folder, launcher_cef):
    """launcher/: the map of the launcher folder's files, with the browser
    folder "cef" listed and served too when `launcher_cef`."""
    shutil.rmtree(os.path.join(out, "launcher"), ignore_errors=True)
    extra = CEF_FILES if launcher_cef else {}
    for path, data in extra.items():
        write(os.path.join(out, "launcher", path), data)
    write(os.path.join(out, "launcher", "launcher_version_map.txt"),
          launcher_map(launcher_folder, extra).encode())


def build(out, base_url, seed, launcher_folder, launcher_cef=False):
    rng = random.Random(seed)
    if not base_url.endswith("/"):
        base_url += "/"
    for part in ("gate", "cdn", "launcher", "activity"):
        shutil.rmtree(os.path.join(out, part), ignore_errors=True)
    summary = {"seed": seed, "base_url": base_url, "versions": VERSIONS, "releases": {},
               "launcher_url": base_url + "launcher/", "updates": {}}

    versions = {VERSIONS[0]: first_version(rng)}
    plans = {VERSIONS[1]: (["data/big/world.pak", SECOND_NAME_FILE], False),
             VERSIONS[2]: (["data/big/voices.pak"], True)}
    with tempfile.TemporaryDirectory() as work:
        for number, version in enumerate(VERSIONS):
            cdn = os.path.join(out, "cdn", version)
            previous = VERSIONS[number - 1] if number else None
            if previous:
                large, zelt = plans[version]
                files, patched = next_version(rng, versions[previous], version, number, large, zelt)
                versions[version] = files
            files = versions[version]
            place_files(cdn, files, os.path.join(out, "cdn", previous) if previous else None,
                        versions.get(previous))
            write(os.path.join(cdn, "version_map.txt"), server_map_text(version, files).encode())
            if not previous:
                continue
            old = versions[previous]
            suffix = ".patch" if "ZELT.exe" in patched else ".zvdiff"
            patches = {}
            for path in patched:
                patches[path] = make_patch(work, old[path], files[path])
                write(os.path.join(cdn, "patchs", previous, path + suffix), patches[path])
            write(os.path.join(cdn, "patchs", previous, "patch_list.txt"),
                  server_map_text(version, patches).encode())
            changed = sorted(p for p in files if old.get(p) != files[p])
            summary["updates"][previous + ">" + version] = {
                "suffix": suffix,
                "patched": patched,
                "whole": [p for p in changed if p not in patches],
                "removed": sorted(p for p in old if p not in files),
            }

    for version, next_one in RELEASES:
        gate = os.path.join(out, "gate", version)
        others = {"DlcAddr": [base_url + "launcher/"], "PatchOption": 2, "PreDlcCheck": True,
                  "ActivityAddr": base_url + "activity/index.html?channel=VN"}
        pc_addr = []
        if next_one:
            pc_addr = [base_url + "cdn/" + next_one + "/"]
            others["PreDlcAddr"] = pc_addr
        reply = {"DlcAddr": [base_url + "cdn/" + version + "/"], "Others": json.dumps(others, sort_keys=True)}
        write(os.path.join(gate, "get", "urls"), json.dumps(reply, sort_keys=True).encode())
        info = [json.dumps({"VN_pc_addr": pc_addr})] if pc_addr else []
        write(os.path.join(gate, "pre_download"), json.dumps({"info": info}).encode())
        summary["releases"][version] = {"gate_url": base_url + "gate/" + version + "/",
                                        "cdn_url": base_url + "cdn/" + version + "/",
                                        "pre_download": next_one}

    write(os.path.join(out, "activity", "index.html"), ACTIVITY_PAGE.encode())
    summary["activity_url"] = base_url + "activity/index.html?channel=VN"
    if launcher_folder:
        write_launcher(out, launcher_folder, launcher_cef)
    summary["files"] = {v: len(f) for v, f in versions.items()}
    summary["bytes"] = {v: sum(len(d) for d in f.values()) for v, f in versions.items()}
    write(os.path.join(out, "demo_content.json"), json.dumps(summary, indent=1, sort_keys=True).encode())
    return summary


def main():
    parser = argparse.ArgumentParser(description="content servers of a fake game, as files")
    parser.add_argument("--out", required=True)
    parser.add_argument("--base-url")
    parser.add_argument("--launcher-only", action="store_true",
                        help="rewrite only the launcher's own content")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--launcher-folder", default="")
    parser.add_argument("--launcher-cef", action="store_true",
                        help="the launcher's content also carries the browser folder cef")
    args = parser.parse_args()
    if args.launcher_only:
        if not args.launcher_folder:
            parser.error("--launcher-only needs --launcher-folder")
        try:
            write_launcher(os.path.abspath(args.out), args.launcher_folder, args.launcher_cef)
        except OSError as problem:
            print("make_demo_content.py: %s" % problem, file=sys.stderr)
            return 1
        return 0
    if not args.base_url:
        parser.error("--base-url is required")
    if shutil.which("bsdiff") is None:
        print("make_demo_content.py: the bsdiff program is missing (apt-get install bsdiff)",
              file=sys.stderr)
        return 1
    try:
        summary = build(os.path.abspath(args.out), args.base_url, args.seed, args.launcher_folder,
                        args.launcher_cef)
    except (OSError, subprocess.CalledProcessError, ValueError) as problem:
        print("make_demo_content.py: %s" % problem, file=sys.stderr)
        return 1
    print(json.dumps({"versions": summary["versions"], "files": summary["files"],
                      "bytes": summary["bytes"]}, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
