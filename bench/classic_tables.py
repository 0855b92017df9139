# SPDX-License-Identifier: AGPL-3.0-or-later
"""Tables of bench/classic_run.sh: classic_tables.py BASELINE QUICK DEEP PEER VERSION CORES."""
import datetime
import json
import sys

base, quick, deep, peer = (json.load(open(p)) for p in sys.argv[1:5])
version, cores = sys.argv[5], sys.argv[6]


def key(r):
    return (r["class"], r["n"], r["index"]) if "class" in r else r["name"]


def by_key(rows):
    return {key(r): r for r in rows}


def pct(a, b):
    return 100.0 * (a - b) / b


B, Q, D, P = (by_key(x["bins"]) for x in (base, quick, deep, peer))
print("# The packer on the instances of the packing literature")
print()
print(f"Reproduce: `bench/classic_run.sh BUILD`. Machine: {cores} cores, shared; "
      f"{datetime.date.today().isoformat()}. Peer: maxrects-packer {version} (npm), its best of "
      f"{peer['variants']} variants per instance (packing logics max area, max edge, fill width × "
      "input orders its own sort, given, area, longer side, shorter side, perimeter, height, width "
      "× smart sizing on and off), 90° turns allowed.")
print()
print("Columns: *before* is the packer before the deep search was added, *quick* the arrangement "
      "the multi-design window shows at once after an edit, *deep* the search the command line "
      "runs to its end (and the window runs in the background). Lower bound: per instance the "
      "better of the area bound (item area over bin area, rounded up) and the count of items "
      "longer than half the bin both ways (no two share a bin).")
print()
print("## Bins: the ten classes, 20 to 100 items, ten instances each")
print()
print("| class | bin | lower bound | maxrects-packer | before | quick | deep | deep over bound | peer over bound | deep time (mean) |")
print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
tot = dict(lb=0, p=0, b=0, q=0, d=0)
worse_peer = worse_base = 0
classes = sorted({k[0] for k in D})
for c in classes:
    ks = [k for k in D if k[0] == c]
    lb = sum(max(D[k]["area_bound"], D[k]["half_bound"]) for k in ks)
    p = sum(P[k]["bins"] for k in ks)
    b = sum(B[k]["bins"] for k in ks)
    q = sum(Q[k]["bins"] for k in ks)
    d = sum(D[k]["bins"] for k in ks)
    ms = sum(D[k]["ms"] for k in ks) / len(ks)
    worse_peer += sum(D[k]["bins"] > P[k]["bins"] for k in ks)
    worse_base += sum(D[k]["bins"] > B[k]["bins"] for k in ks)
    size = D[ks[0]]
    for name, v in (("lb", lb), ("p", p), ("b", b), ("q", q), ("d", d)):
        tot[name] += v
    print(f"| {c} | {size['bin_w']} × {size['bin_h']} | {lb} | {p} | {b} | {q} | {d} | "
          f"{pct(d, lb):+.2f} % | {pct(p, lb):+.2f} % | {ms:.0f} ms |")
print(f"| **all** | | **{tot['lb']}** | **{tot['p']}** | **{tot['b']}** | **{tot['q']}** | **{tot['d']}** | "
      f"**{pct(tot['d'], tot['lb']):+.2f} %** | **{pct(tot['p'], tot['lb']):+.2f} %** | |")
print()
print(f"Over the sum of the lower bounds: before {pct(tot['b'], tot['lb']):+.2f} %, quick "
      f"{pct(tot['q'], tot['lb']):+.2f} %, deep {pct(tot['d'], tot['lb']):+.2f} %, maxrects-packer "
      f"{pct(tot['p'], tot['lb']):+.2f} %. Instances where the deep search needs more bins than "
      f"maxrects-packer: {worse_peer} of {len(D)}; more than before: {worse_base}.")
print()
print("Per class and item count (bins, sum of ten instances: lower bound / peer / before / deep):")
print()
print("| class | " + " | ".join(f"n = {n}" for n in sorted({k[1] for k in D})) + " |")
print("|---:|" + "---:|" * len({k[1] for k in D}))
for c in classes:
    cells = []
    for n in sorted({k[1] for k in D}):
        ks = [k for k in D if k[0] == c and k[1] == n]
        cells.append("%d / %d / %d / %d" % (sum(max(D[k]["area_bound"], D[k]["half_bound"]) for k in ks),
                                            sum(P[k]["bins"] for k in ks), sum(B[k]["bins"] for k in ks),
                                            sum(D[k]["bins"] for k in ks)))
    print(f"| {c} | " + " | ".join(cells) + " |")
print()

B, Q, D, P = (by_key(x["strips"]) for x in (base, quick, deep, peer))
print("## Strips: perfect packings (optimum known)")
print()
print("Each strip is a W × H rectangle cut into pieces (straight cuts only in the first of each "
      "group, pinwheel cuts too in the others), so H is the optimum.")
print()
print("| strip | pieces | cuts | W | optimum | lower bound | maxrects-packer | before | quick | deep | deep over optimum | deep time |")
print("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
t = dict(o=0, p=0, b=0, q=0, d=0)
opt = dict(p=0, b=0, q=0, d=0)
worse_peer = worse_base = 0
for k in sorted(D, key=lambda s: [int(x) for x in s[1:].split(".")]):
    r = D[k]
    lb = max(r["area_bound"], r["half_bound"])
    vals = dict(p=P[k]["length"], b=B[k]["length"], q=Q[k]["length"], d=r["length"])
    t["o"] += r["optimum"]
    for n, v in vals.items():
        t[n] += v
        opt[n] += v == r["optimum"]
    worse_peer += vals["d"] > vals["p"]
    worse_base += vals["d"] > vals["b"]
    print(f"| {k} | {r['pieces']} | {'straight' if r['guillotine'] else 'pinwheel'} | {r['width']} | {r['optimum']} | {lb} "
          f"| {vals['p']} | {vals['b']} | {vals['q']} | {vals['d']} | {pct(vals['d'], r['optimum']):+.2f} % | {r['ms']:.0f} ms |")
print(f"| **all** | | | | **{t['o']}** | | **{t['p']}** | **{t['b']}** | **{t['q']}** | **{t['d']}** | "
      f"**{pct(t['d'], t['o']):+.2f} %** | |")
print()
print(f"Over the optimum in total: before {pct(t['b'], t['o']):+.2f} % (optimal on {opt['b']}), quick "
      f"{pct(t['q'], t['o']):+.2f} % ({opt['q']}), deep {pct(t['d'], t['o']):+.2f} % ({opt['d']}), "
      f"maxrects-packer {pct(t['p'], t['o']):+.2f} % ({opt['p']}) of {len(D)} strips. Strips where the "
      f"deep search is longer than maxrects-packer: {worse_peer}; longer than before: {worse_base}.")
