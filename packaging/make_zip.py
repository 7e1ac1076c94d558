#!/usr/bin/env python3
"""Writes a zip of files in one top folder, the same bytes for the same files.

    make_zip.py OUT.zip FOLDER FILE...

Each FILE goes in as FOLDER/its name, in the order given, dated
SOURCE_DATE_EPOCH (UTC); programs (executable here, by any) as 0755, the rest 0644.
No owner, no host-dependent extra fields.
"""

import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: make_zip.py OUT.zip FOLDER FILE...")
    out, folder, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    # Zip dates start in 1980 and count in steps of two seconds.
    stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))
    with zipfile.ZipFile(out, "w") as archive:
        for path in files:
            info = zipfile.ZipInfo(folder + "/" + os.path.basename(path), stamp[:6])
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the modes below count
            mode = 0o755 if os.stat(path).st_mode & 0o111 else 0o644
            info.external_attr = (0o100000 | mode) << 16
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    main()
