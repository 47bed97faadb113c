#!/usr/bin/python3
"""Reads what `rx47-cli read --format jsonl` and `--format csv` wrote the way a Python user does
(json.loads a line at a time; csv.DictReader with the utf-8-sig codec, which drops a byte order
mark) and writes what it got as one JSON object: {"jsonl": [objects], "csv": [rows as texts],
"times": [every "time" value, parsed], "problems": [texts]}. A time must carry milliseconds and
a UTC offset and parse with datetime.fromisoformat."""
import csv
import datetime
import json
import re
import sys

result = {"jsonl": [], "csv": [], "times": [], "problems": []}


def check_time(where, text):
    if not re.search(r"\.\d{3}(Z|[+-]\d\d:\d\d)$", text or ""):
        result["problems"].append("%s: the time %r lacks milliseconds or its UTC offset" % (where, text))
        return
    parsed = datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
    result["times"].append(parsed.timestamp())


with open(sys.argv[1], encoding="utf-8") as lines:
    for number, line in enumerate(lines, 1):
        try:
            reading = json.loads(line)
        except ValueError as error:
            result["problems"].append("jsonl line %d: %s" % (number, error))
            continue
        result["jsonl"].append(reading)
        check_time("jsonl line %d" % number, reading.get("time"))

with open(sys.argv[2], newline="", encoding="utf-8-sig") as table:
    for number, row in enumerate(csv.DictReader(table), 2):
        result["csv"].append(row)
        check_time("csv line %d" % number, row.get("time"))

json.dump(result, sys.stdout)
