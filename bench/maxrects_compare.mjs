// SPDX-License-Identifier: AGPL-3.0-or-later
// Runs the npm package maxrects-packer on the jobs written by `packing_bench --jobs-json`, with
// the same integer units, bin size (sheet less margins), spacing (already inside each rectangle)
// and 90° turns, and reports its best bin count over its packing logics and input orders.
//
//   MAXRECTS_DIR=FOLDER node maxrects_compare.mjs JOBS.json [RESULTS.json]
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
    given: null,   // job order, one add() at a time
    area: (a, b) => b.width * b.height - a.width * a.height,
    long_side: (a, b) => Math.max(b.width, b.height) - Math.max(a.width, a.height),
    perimeter: (a, b) => b.width + b.height - (a.width + a.height),
};

function expand(job) {
    const rects = [];
    job.rects.forEach(([w, h, count], design) => {
        for (let i = 0; i < count; ++i) rects.push({ width: w, height: h, design });
    });
    return rects;
}

// The placements must lie inside their bin and not overlap, or the count would mean nothing.
function check(job, bins) {
    for (const bin of bins) {
        // A turned plain object keeps its width and height and gets rot set: its extent as placed
        // is the two swapped.
        const rs = bin.rects.map((r) => (r.rot ? { ...r, width: r.height, height: r.width } : r));
        for (const r of rs) {
            if (r.oversized) throw new Error(job.name + ": oversized rectangle");
            if (r.x < 0 || r.y < 0 || r.x + r.width > job.bin_w || r.y + r.height > job.bin_h)
                throw new Error(job.name + ": rectangle outside its bin");
        }
        for (let i = 0; i < rs.length; ++i)
            for (let j = i + 1; j < rs.length; ++j) {
                const a = rs[i], b = rs[j];
                if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
                    throw new Error(job.name + ": overlapping rectangles");
            }
    }
}

function run(job, logic, order) {
    const packer = new MaxRectsPacker(job.bin_w, job.bin_h, 0, {
        smart: false, pot: false, square: false, allowRotation: true, border: 0, logic,
    });
    const rects = expand(job);
    if (order === "addArray") {
        packer.addArray(rects);   // the package's own sort
    } else {
        if (ORDERS[order]) rects.sort(ORDERS[order]);
        for (const r of rects) packer.add(r);
    }
    const placed = packer.bins.reduce((n, b) => n + b.rects.length, 0);
    if (placed !== rects.length) throw new Error(job.name + ": not every rectangle placed");
    check(job, packer.bins);
    return packer.bins.length;
}

const results = [];
for (const job of jobs) {
    let best = null;
    const t0 = process.hrtime.bigint();
    for (const [logicName, logic] of Object.entries(LOGICS))
        for (const order of ["addArray", ...Object.keys(ORDERS)]) {
            const bins = run(job, logic, order);
            if (best === null || bins < best.bins) best = { bins, logic: logicName, order };
        }
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    results.push({ name: job.name, sheet: job.sheet, sheets: best.bins, logic: best.logic,
                   order: best.order, ms_all_variants: ms });
    console.log(`${job.name.padEnd(40)} ${job.sheet} ${String(best.bins).padStart(5)}  (${best.logic}, ${best.order})`);
}
if (process.argv[3]) fs.writeFileSync(process.argv[3], JSON.stringify(results, null, 1) + "\n");
