#!/usr/bin/env python3
"""Writes FELDARIN's registry snapshot: one line per delegated top-level domain.

usage: make-registry-snapshot.py BOOTSTRAP.json TLD-SERVERS.tsv SUPPLEMENTAL.json OUT

BOOTSTRAP.json     IANA's RDAP bootstrap for DNS (RFC 9224), https://data.iana.org/rdap/dns.json
TLD-SERVERS.tsv    the root zone database: tld, type, iana_tag, delegated, whois_server, ...
SUPPLEMENTAL.json  RDAP services registries run that IANA does not list

The output (registry/data/tlds.tsv) is read by RegistryData. Its format:
  lines beginning with '#' are comments, except '#@key<TAB>value' facts about the snapshot
  (bootstrap-publication, the bootstrap's own date);
  every other line is TLD<TAB>TYPE<TAB>WHOIS<TAB>RDAP<TAB>SOURCE, with TLD in ASCII (A-label)
  lower case, WHOIS a host name or empty, RDAP a base URL ending in '/' or empty, and SOURCE
  'I' (IANA's bootstrap lists the service), 'S' (supplemental) or empty (no RDAP).
Only HTTPS RDAP services are kept: a plain http:// base could be rewritten on the way.
"""

import json
import sys


def fail(message):
    sys.exit("make-registry-snapshot: " + message)


def https_base(url):
    url = url.strip()
    if not url.lower().startswith("https://"):
        return None
    return url if url.endswith("/") else url + "/"


def read_bootstrap(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    services = data.get("services")
    if not isinstance(services, list):
        fail(path + ": no services list")
    rdap = {}
    dropped = []
    for service in services:
        if not (isinstance(service, list) and len(service) >= 2):
            fail(path + ": a service is not [[labels], [urls]]")
        labels, urls = service[0], service[1]
        bases = [b for b in (https_base(u) for u in urls) if b]
        for label in labels:
            label = label.strip().lower()
            if bases:
                rdap.setdefault(label, bases[0])
            else:
                dropped.append(label)
    return data.get("publication", ""), rdap, dropped


def read_supplemental(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    rdap = {}
    for entry in data.get("ccTldRdapServers", []):
        base = https_base(entry.get("rdapServer", ""))
        if base:
            rdap[entry["tld"].strip().lower()] = base
    return rdap


def read_tlds(path):
    tlds = {}
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        column = {name: i for i, name in enumerate(header)}
        for want in ("tld", "type", "delegated", "whois_server"):
            if want not in column:
                fail(path + ": no column " + want)
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < len(header):
                fields += [""] * (len(header) - len(fields))
            if fields[column["delegated"]] != "True":
                continue
            tld = fields[column["tld"]].strip().lower()
            tlds[tld] = (fields[column["type"]].strip(), fields[column["whois_server"]].strip().lower())
    return tlds


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    bootstrap_path, tlds_path, supplemental_path, out_path = sys.argv[1:]
    publication, iana, dropped = read_bootstrap(bootstrap_path)
    supplemental = read_supplemental(supplemental_path)
    tlds = read_tlds(tlds_path)

    for field in (publication,):
        if "\t" in field or "\n" in field:
            fail("a tab or line end inside the publication date")
    rows = []
    counts = {"I": 0, "S": 0, "": 0, "whois": 0}
    for tld in sorted(tlds):
        kind, whois = tlds[tld]
        if tld in iana:
            rdap, source = iana[tld], "I"
        elif tld in supplemental:
            rdap, source = supplemental[tld], "S"
        else:
            rdap, source = "", ""
        for field in (tld, kind, whois, rdap):
            if "\t" in field or "\n" in field or " " in field:
                fail(tld + ": a blank inside a field")
        counts[source] += 1
        counts["whois"] += bool(whois)
        rows.append("\t".join((tld, kind, whois, rdap, source)))
    undelegated = sorted(set(iana) - set(tlds))

    with open(out_path, "w", encoding="ascii", newline="\n") as out:
        out.write("# FELDARIN registry snapshot, made by scripts/make-registry-snapshot.py.\n")
        out.write("# Sources: IANA RDAP bootstrap for DNS (RFC 9224), the IANA root zone database,\n")
        out.write("# and the supplemental ccTLD RDAP list; see registry/data/README.md.\n")
        out.write("#@bootstrap-publication\t" + publication + "\n")
        out.write("# tld\ttype\twhois\trdap\tsource (I: IANA, S: supplemental)\n")
        out.write("\n".join(rows) + "\n")
    print("%d delegated TLDs: %d with IANA RDAP, %d supplemental RDAP, %d without RDAP, %d with WHOIS"
          % (len(rows), counts["I"], counts["S"], counts[""], counts["whois"]))
    if dropped:
        print("dropped, not HTTPS: " + ", ".join(sorted(dropped)))
    if undelegated:
        print("in the bootstrap but not delegated, left out: " + ", ".join(undelegated))


if __name__ == "__main__":
    main()
