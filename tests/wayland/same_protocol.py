#!/usr/bin/env python3
"""Whether two protocol descriptions define the same interfaces: names and versions, each
interface's requests and events in their order (their opcodes), with their types, `since`
and arguments, and its enumerations. Descriptions and summaries are not compared.

    same_protocol.py OURS THEIRS    exit 0 when the same, 1 with the differences, 77 when
                                    THEIRS is not there (the system has no such file)
"""
import os
import sys
import xml.etree.ElementTree as ET


def shape(path):
    interfaces = []
    for interface in ET.parse(path).getroot().iter("interface"):
        messages = []
        enums = []
        for child in interface:
            if child.tag in ("request", "event"):
                args = [
                    (a.get("name"), a.get("type"), a.get("interface"), a.get("allow-null"))
                    for a in child.iter("arg")
                ]
                messages.append(
                    (child.tag, child.get("name"), child.get("type"), child.get("since"), args)
                )
            elif child.tag == "enum":
                entries = [(e.get("name"), e.get("value")) for e in child.iter("entry")]
                enums.append((child.get("name"), child.get("bitfield"), entries))
        # Requests and events are numbered apart: their order among each other is what counts.
        requests = [m for m in messages if m[0] == "request"]
        events = [m for m in messages if m[0] == "event"]
        interfaces.append(
            (interface.get("name"), interface.get("version"), requests, events, sorted(enums))
        )
    return interfaces


def main():
    ours, theirs = sys.argv[1], sys.argv[2]
    if not os.path.exists(theirs):
        print(f"{theirs} is not there: nothing to compare with")
        return 77
    a, b = shape(ours), shape(theirs)
    if a == b:
        print(f"{ours} defines the same interfaces as {theirs}")
        return 0
    for left, right in zip(a, b):
        if left != right:
            print(f"differs: ours {left}\n         theirs {right}")
    if len(a) != len(b):
        print(f"ours has {len(a)} interfaces, theirs {len(b)}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
