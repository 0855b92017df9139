// SPDX-License-Identifier: AGPL-3.0-or-later
// Runs the npm package maxrects-packer on the instances written by `classic_bench --jobs-json`:
// the bin-packing classes (bins counted) and the perfect-packing strips (one bin of the strip's
// width, as long as needed; its lowest edge counted), 90° turns allowed, and reports its best over
// packing logics x input orders x smart sizing, instance by instance.
//
//   MAXRECTS_DIR=FOLDER node classic_maxrects.mjs JOBS.json RESULTS.json
// where FOLDER holds node_modules/maxrects-packer (an npm install into a temporary folder).
import fs from "fs";
import path from "path";
import { pathToFileURL } from "url";

const moduleFile = path.join(process.env.MAXRECTS_DIR || ".", "node_modules", "maxrects-packer",
                             "dist", "maxrects-packer.mjs");
const { MaxRectsPacker } = await import(pathToFileURL(moduleFile).href);

const jobs = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const LOGICS = { max_area: 0, max_edge: 1, fill_width: 2 };
const ORDERS = {
    given: null,
    area: (a, b) => b.width * b.height - a.width * a.height,
    long_side: (a, b) => Math.max(b.width, b.height) - Math.max(a.width, a.height),
    short_side: (a, b) => Math.min(b.width, b.height) - Math.min(a.width, a.height),
    perimeter: (a, b) => b.width + b.height - (a.width + a.height),
    height: (a, b) => b.height - a.height,
    width: (a, b) => b.width - a.width,
};
const VARIANTS = [];
for (const logic of Object.keys(LOGICS))
    for (const order of ["addArray", ...Object.keys(ORDERS)])
        for (const smart of [false, true]) VARIANTS.push({ logic, order, smart });

// Inside the bin, no overlaps, every item once; the bins as placed.
function checked(name, bins, W, H, total) {
    let placed = 0;
    const out = [];
    for (const bin of bins) {
        const rs = bin.rects.map((r) => (r.rot ? { ...r, width: r.height, height: r.width } : r));
        for (const r of rs)
            if (r.oversized || r.x < 0 || r.y < 0 || r.x + r.width > W || r.y + r.height > H)
                throw new Error(name + ": rectangle outside its bin");
        for (let i = 0; i < rs.length; ++i)
            for (let j = i + 1; j < rs.length; ++j) {
                const a = rs[i], b = rs[j];
                if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
                    throw new Error(name + ": overlapping rectangles");
            }
        placed += rs.length;
        out.push(rs);
    }
    if (placed !== total) throw new Error(name + ": not every rectangle placed");
    return out;
}

function pack(items, W, H, v) {
    const packer = new MaxRectsPacker(W, H, 0, {
        smart: v.smart, pot: false, square: false, allowRotation: true, border: 0, logic: LOGICS[v.logic],
    });
    const rects = items.map(([w, h], i) => ({ width: w, height: h, i }));
    if (v.order === "addArray") {
        packer.addArray(rects);
    } else {
        if (ORDERS[v.order]) rects.sort(ORDERS[v.order]);
        for (const r of rects) packer.add(r);
    }
    return packer.bins;
}

const results = { variants: VARIANTS.length, bins: [], strips: [] };
for (const job of jobs.bins) {
    let best = null;
    for (const v of VARIANTS) {
        const name = `class ${job.class} n ${job.n} #${job.index}`;
        const bins = checked(name, pack(job.items, job.bin_w, job.bin_h, v), job.bin_w, job.bin_h, job.items.length);
        if (best === null || bins.length < best.bins) best = { bins: bins.length, variant: v };
    }
    results.bins.push({ class: job.class, n: job.n, index: job.index, bins: best.bins,
                        variant: best.variant });
}
for (const job of jobs.strips) {
    const tall = job.items.reduce((s, [w, h]) => s + Math.max(w, h), 0);
    let best = null;
    for (const v of VARIANTS) {
        const bins = checked(job.name, pack(job.items, job.width, tall, v), job.width, tall, job.items.length);
        if (bins.length !== 1) continue;   // never happens: the bin holds every item in a column
        const length = Math.max(...bins[0].map((r) => r.y + r.height));
        if (best === null || length < best.length) best = { length, variant: v };
    }
    results.strips.push({ name: job.name, length: best.length, variant: best.variant });
}
fs.writeFileSync(process.argv[3], JSON.stringify(results, null, 1) + "\n");
