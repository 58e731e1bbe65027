#!/usr/bin/env python3
"""Checks the Windows program files of a package as an operator's system reads them.

Every executable and DLL given must ask for address-space layout randomisation
with high-entropy addresses and for data-execution prevention (the
DllCharacteristics that objdump -p shows). With --program, the program must
also carry each image of its icon file and its version information.
"""
import argparse
import struct
import subprocess
import sys

REQUIRED = ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT")


def dll_characteristics(objdump, path):
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("DllCharacteristics"):
            flags = []
            for follow in lines[i + 1:]:
                if not follow.startswith("\t\t"):
                    break
                flags.append(follow.strip())
            return flags
    return []


def icon_images(path):
    """The images of an .ico file, which a resource compiler stores one by one."""
    with open(path, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1:
        sys.exit(f"{path}: not an icon file")
    images = []
    for n in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * n + 8)
        images.append(data[offset:offset + size])
    return images


def utf16(text):
    return text.encode("utf-16-le")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--program", help="the panel's executable")
    parser.add_argument("--icon", help="the icon file that --program must carry")
    parser.add_argument("--version", help="the version that --program must state")
    parser.add_argument("files", nargs="*", help="executables and DLLs")
    args = parser.parse_args()

    failures = []
    files = list(args.files) + ([args.program] if args.program else [])
    for path in files:
        flags = dll_characteristics(args.objdump, path)
        missing = [flag for flag in REQUIRED if flag not in flags]
        if missing:
            failures.append(f"{path}: no {', '.join(missing)} in DllCharacteristics ({' '.join(flags) or 'none'})")

    if args.program:
        with open(args.program, "rb") as f:
            program = f.read()
        if args.icon:
            for n, image in enumerate(icon_images(args.icon)):
                if image not in program:
                    failures.append(f"{args.program}: image {n} of {args.icon} is not among its resources")
        if args.version:
            for key, value in (("FileVersion", args.version), ("ProductVersion", args.version),
                               ("ProductName", "KVR HMI")):
                if utf16(key) not in program or utf16(value) not in program:
                    failures.append(f"{args.program}: no version information {key} {value}")

    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    print(f"{len(files)} Windows program files: {', '.join(REQUIRED)}"
          + ("; the program carries its icon and version information" if args.program else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
