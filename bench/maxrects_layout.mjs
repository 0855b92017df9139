// SPDX-License-Identifier: AGPL-3.0-or-later
// The peer's arrangement for the whole-job PDF comparison: maxrects-packer (its best packing logic
// and order by sheet count) on the same grid as auto_arrange: 100 units per cm, bins of the sheet
// less its margins, each rectangle the copy plus its spacing, 90° turns allowed.
//
//   MAXRECTS_DIR=FOLDER node maxrects_layout.mjs JOB.json LAYOUT.json
// JOB.json: {"sheet_width_cm", "sheet_height_cm", "margin_cm", "spacing_cm",
//            "designs": [{"image_path", "width_cm", "height_cm", "copies"}]}
// LAYOUT.json: {"sheet_width_cm", "sheet_height_cm", "pages": [[{"image_path", "x_cm", "y_cm",
//              "width_cm", "height_cm", "rotation"}]]}
import fs from "fs";
import path from "path";
import { pathToFileURL } from "url";

const moduleFile = path.join(process.env.MAXRECTS_DIR || ".", "node_modules", "maxrects-packer",
                             "dist", "maxrects-packer.mjs");
const { MaxRectsPacker } = await import(pathToFileURL(moduleFile).href);

const job = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const SCALE = 100;
const units = (cm) => Math.round(cm * SCALE);
const binW = units(job.sheet_width_cm - 2 * job.margin_cm);
const binH = units(job.sheet_height_cm - 2 * job.margin_cm);

function rects() {
    const out = [];
    job.designs.forEach((d, design) => {
        for (let i = 0; i < d.copies; ++i)
            out.push({ width: units(d.width_cm + job.spacing_cm), height: units(d.height_cm + job.spacing_cm), design });
    });
    return out;
}

let best = null;
for (const logic of [0, 1, 2]) {
    const packer = new MaxRectsPacker(binW, binH, 0, {
        smart: false, pot: false, square: false, allowRotation: true, border: 0, logic,
    });
    packer.addArray(rects());
    if (best === null || packer.bins.length < best.bins.length) best = packer;
}

const pages = best.bins.map((bin) => bin.rects.map((r) => {
    const d = job.designs[r.design];
    const w = r.rot ? r.height : r.width, h = r.rot ? r.width : r.height;
    return {
        image_path: d.image_path,
        x_cm: r.x / SCALE + job.margin_cm, y_cm: r.y / SCALE + job.margin_cm,
        width_cm: w / SCALE - job.spacing_cm, height_cm: h / SCALE - job.spacing_cm,
        rotation: r.rot ? 90 : 0,
    };
}));
fs.writeFileSync(process.argv[3], JSON.stringify({
    sheet_width_cm: job.sheet_width_cm, sheet_height_cm: job.sheet_height_cm, pages,
}));
console.log(pages.length);
