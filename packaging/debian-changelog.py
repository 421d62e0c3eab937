#!/usr/bin/python3
"""Writes CHANGELOG.md's numbered versions as a Debian changelog, the package's
changelog.gz (a native package's changelog is in Debian's format).
Usage: debian-changelog.py CHANGELOG.md MAINTAINER > changelog"""
import datetime
import email.utils
import re
import sys
import textwrap

text, maintainer = open(sys.argv[1], encoding="utf-8").read(), sys.argv[2]
for version, date, body in re.findall(r"^## \[([^]]+)\] - (\S+)\n(.*?)(?=^## |\Z)", text, re.M | re.S):
    print(f"korvel ({version}) unstable; urgency=medium\n")
    for item in re.findall(r"^- (.*(?:\n  .*)*)", body, re.M):
        words = " ".join(line.strip() for line in item.splitlines())
        print(textwrap.fill(words, 79, initial_indent="  * ", subsequent_indent="    ", break_on_hyphens=False))
    day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    print(f"\n -- {maintainer}  {email.utils.format_datetime(day)}\n")
