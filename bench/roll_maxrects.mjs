// SPDX-License-Identifier: AGPL-3.0-or-later
// Runs the npm package maxrects-packer on the roll jobs written by `roll_bench --jobs-json`: bins
// of the roll's usable width by the longest page, the same integer grid and rectangles (spacing
// inside each) and 90° turns, and reports the shortest roll over its variants. A bin's length is
// its lowest rectangle's bottom edge plus what a page adds beyond it, as for ours.
//
//   MAXRECTS_DIR=FOLDER node roll_maxrects.mjs JOBS.json [RESULTS.json]
// where FOLDER holds node_modules/maxrects-packer (an npm install into a temporary folder).
import fs from "fs";
import path from "path";
import { pathToFileURL } from "url";

const moduleFile = path.join(process.env.MAXRECTS_DIR || ".", "node_modules", "maxrects-packer",
                             "dist", "maxrects-packer.mjs");
const { MaxRectsPacker } = await import(pathToFileURL(moduleFile).href);

const jobs = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const SCALE = 100;
const LOGICS = { max_area: 0, max_edge: 1, fill_width: 2 };
const ORDERS = {
    given: null,   // job order, one add() at a time
    area: (a, b) => b.width * b.height - a.width * a.height,
    long_side: (a, b) => Math.max(b.width, b.height) - Math.max(a.width, a.height),
    height: (a, b) => b.height - a.height,
    width: (a, b) => b.width - a.width,
    perimeter: (a, b) => b.width + b.height - (a.width + a.height),
};

function expand(job) {
    const rects = [];
    job.rects.forEach(([w, h, count], design) => {
        for (let i = 0; i < count; ++i) rects.push({ width: w, height: h, design });
    });
    return rects;
}

// Inside the bin, apart, every rectangle once; returns the length in grid units.
function length(job, bins, total) {
    let placed = 0, units = 0;
    for (const bin of bins) {
        const rs = bin.rects.map((r) => (r.rot ? { ...r, width: r.height, height: r.width } : r));
        let bottom = 0;
        for (const r of rs) {
            if (r.oversized) throw new Error(job.name + ": oversized rectangle");
            if (r.x < 0 || r.y < 0 || r.x + r.width > job.width || r.y + r.height > job.page_length)
                throw new Error(job.name + ": rectangle outside its bin");
            bottom = Math.max(bottom, r.y + r.height);
        }
        for (let i = 0; i < rs.length; ++i)
            for (let j = i + 1; j < rs.length; ++j) {
                const a = rs[i], b = rs[j];
                if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
                    throw new Error(job.name + ": overlapping rectangles");
            }
        placed += rs.length;
        if (rs.length) units += bottom + job.page_cost;
    }
    if (placed !== total) throw new Error(job.name + ": not every rectangle placed");
    return units;
}

function run(job, logic, order, smart) {
    const packer = new MaxRectsPacker(job.width, job.page_length, 0, {
        smart, pot: false, square: false, allowRotation: true, border: 0, logic,
    });
    const rects = expand(job);
    if (order === "addArray") {
        packer.addArray(rects);   // the package's own sort
    } else {
        if (ORDERS[order]) rects.sort(ORDERS[order]);
        for (const r of rects) packer.add(r);
    }
    return length(job, packer.bins, rects.length);
}

const results = [];
for (const job of jobs) {
    let best = null;
    const t0 = process.hrtime.bigint();
    for (const [logicName, logic] of Object.entries(LOGICS))
        for (const order of ["addArray", ...Object.keys(ORDERS)])
            for (const smart of [false, true]) {
                const units = run(job, logic, order, smart);
                if (best === null || units < best.units)
                    best = { units, logic: logicName, order, smart };
            }
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    results.push({ name: job.name, roll_width_cm: job.roll_width_cm, length_cm: best.units / SCALE,
                   logic: best.logic, order: best.order, smart: best.smart, ms_all_variants: ms });
    console.log(`${job.name.padEnd(36)} ${String(job.roll_width_cm).padStart(6)} ${(best.units / SCALE).toFixed(1).padStart(9)}  (${best.logic}, ${best.order}${best.smart ? ", smart" : ""})`);
}
if (process.argv[3]) fs.writeFileSync(process.argv[3], JSON.stringify(results, null, 1) + "\n");
