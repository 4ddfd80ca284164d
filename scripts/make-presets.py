#!/usr/bin/env python3
"""Writes the TLD presets of `feldarin-cli gen --preset` from the registry snapshot.

usage: make-presets.py [--check] TLDS.tsv OUT

TLDS.tsv  the registry snapshot (registry/data/tlds.tsv, see registry/data/README.md)
OUT       the presets (gen/data/presets.tsv); with --check, compared with what this script
          would write, and the exit status is 1 when they differ

Every preset holds only TLDs the snapshot delegates with a look-up service (a WHOIS server or an
RDAP service), so that no name the presets make is refused for want of one. The derived presets
follow the snapshot's TLD types; the chosen ones start from the short lists of candidates below
and keep, in their order, those the snapshot serves.

The output's format: lines beginning with '#' are comments; every other line is
NAME<TAB>SOURCE<TAB>TLDS, SOURCE a sentence saying where the list comes from and TLDS the
comma-separated TLDs, ASCII (A-label) lower case.
"""

import sys

# ICANN's generic TLDs from before the 2012 New gTLD Program: the seven of RFC 920 and RFC 1591
# (com net org edu gov mil int), the 2000 round (aero biz coop info museum name pro), the 2004
# round (asia cat jobs mobi tel travel), and xxx and post, delegated under agreements of their
# own in 2011 and 2012.
LEGACY_GTLDS = [
    "com", "net", "org", "edu", "gov", "mil", "int",
    "aero", "biz", "coop", "info", "museum", "name", "pro",
    "asia", "cat", "jobs", "mobi", "tel", "travel",
    "xxx", "post",
]

# Candidates, in the order a user meets them.
POPULAR = [
    "com", "net", "org", "info", "biz", "io", "co", "me", "xyz", "online", "site", "shop",
    "store", "app", "dev", "ai", "tv", "cc", "us", "eu", "uk", "de",
]
TECH = [
    "io", "dev", "app", "ai", "tech", "cloud", "software", "digital", "systems", "network",
    "codes", "tools", "host", "hosting", "computer", "data", "engineering", "technology", "sh",
    "so", "gg", "cx",
]
STARTUP = [
    "com", "io", "co", "ai", "app", "inc", "ventures", "company", "capital", "studio", "labs",
    "works", "xyz", "ly", "me", "so", "to", "vc", "build", "run", "team",
]

PRESETS = [
    ("popular", "chosen",
     "widely used TLDs, the legacy gTLDs com net org info biz first, then io, co, me and the "
     "most used newer and country TLDs",
     POPULAR),
    ("tech", "chosen",
     "TLDs whose word names technology (tech, cloud, software ...) and those that software "
     "makers use (io, dev, app, ai, sh, so, gg, cx)",
     TECH),
    ("startup", "chosen",
     "TLDs new companies take: com, io, co, ai, app, and words of business (inc, ventures, "
     "company, capital, studio, labs ...)",
     STARTUP),
    ("legacy-gtlds", "derived",
     "ICANN's generic TLDs from before the 2012 New gTLD Program (com net org edu gov mil int, "
     "aero biz coop info museum name pro, asia cat jobs mobi tel travel, xxx post)",
     None),
    ("new-gtlds", "derived",
     "every generic TLD of the snapshot outside legacy-gtlds: the New gTLD Program's, IDN "
     "ones included",
     None),
    ("country-codes", "derived",
     "every two-letter country-code TLD of the snapshot",
     None),
]


def fail(message):
    sys.exit("make-presets: " + message)


def read_snapshot(path):
    tlds = {}
    publication = ""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#@bootstrap-publication\t"):
                publication = line.split("\t", 1)[1]
                continue
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 5:
                fail("%s: not a line of the snapshot: %r" % (path, line))
            tld, kind, whois, rdap, _source = fields
            tlds[tld] = (kind, bool(whois or rdap))
    if not tlds:
        fail("%s: no TLD" % path)
    return tlds, publication


def presets(tlds):
    served = {tld for tld, (_kind, service) in tlds.items() if service}
    out = []
    for name, how, source, candidates in PRESETS:
        if candidates is not None:
            chosen = [tld for tld in candidates if tld in served]
        elif name == "legacy-gtlds":
            chosen = [tld for tld in LEGACY_GTLDS if tld in served and tlds[tld][0] == "gtld"]
        elif name == "new-gtlds":
            chosen = sorted(tld for tld in served
                            if tlds[tld][0] == "gtld" and tld not in LEGACY_GTLDS)
        elif name == "country-codes":
            chosen = sorted(tld for tld in served
                            if tlds[tld][0] == "cctld" and len(tld) == 2 and tld.isalpha())
        else:
            fail("no rule for preset " + name)
        if not chosen:
            fail("preset %s is empty" % name)
        if how == "chosen":
            source = "chosen: " + source + "; those the snapshot serves"
        else:
            source = "from the snapshot: " + source + ", with a WHOIS or RDAP service"
        out.append((name, source, chosen))
    return out


def render(tlds, publication):
    lines = [
        "# FELDARIN's TLD presets for `feldarin-cli gen --preset`, made by "
        "scripts/make-presets.py",
        "# from registry/data/tlds.tsv (bootstrap publication %s); see gen/data/README.md."
        % publication,
        "# name\tsource\ttlds",
    ]
    for name, source, chosen in presets(tlds):
        lines.append("%s\t%s\t%s" % (name, source, ",".join(chosen)))
    return "\n".join(lines) + "\n"


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) != 2:
        sys.exit(__doc__.split("\n\n")[1])
    text = render(*read_snapshot(args[0]))
    if check:
        try:
            with open(args[1], encoding="utf-8") as f:
                current = f.read()
        except OSError as e:
            fail(str(e))
        if current != text:
            sys.stderr.write("make-presets: %s is not what the snapshot makes; run\n"
                             "  scripts/make-presets.py %s %s\n" % (args[1], args[0], args[1]))
            return 1
        return 0
    with open(args[1], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
