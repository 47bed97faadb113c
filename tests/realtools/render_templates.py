#!/usr/bin/python3
"""Renders Home Assistant MQTT templates the way its MQTT integration does: a Jinja2 template with
`value` (the payload text) and `value_json` (the payload parsed as JSON, when it is JSON).

Reads a JSON list of {"template": ..., "payload": ...} on standard input and writes a JSON list of
{"text": ...} or {"error": ...}, one for each. Home Assistant adds filters of its own; a template
that needs one of them fails here with its name, which is a finding too: keep templates to what
Jinja2 itself offers."""
import json
import sys

import jinja2

environment = jinja2.Environment()
results = []
for job in json.load(sys.stdin):
    variables = {"value": job["payload"]}
    try:
        variables["value_json"] = json.loads(job["payload"])
    except ValueError:
        pass
    try:
        results.append({"text": environment.from_string(job["template"]).render(variables)})
    except jinja2.TemplateError as error:
        results.append({"error": "%s: %s" % (type(error).__name__, error)})
json.dump(results, sys.stdout)
