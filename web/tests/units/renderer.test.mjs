// The choice of the terminal's renderer after the first frame (web/src/terminal.js), in Node.js
// alone: the DOM renderer where there is no WebGL, where WebGL is drawn in software (by the name
// the browser gives its renderer), or where it drew the screen slower; WebGL otherwise; either as
// chosen by hand.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chooseRenderer, softwareWebgl } from "../../src/terminal.js";

const Software = [
    "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)",
    "Google SwiftShader",
    "llvmpipe (LLVM 15.0.6, 256 bits)",
    "ANGLE (Mesa, llvmpipe (LLVM 15.0.7 256 bits), OpenGL 4.5)",
    "softpipe",
    "ANGLE (Microsoft, Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0)",
];
const Hardware = [
    "ANGLE (Intel, Intel(R) UHD Graphics 620 Direct3D11 vs_5_0 ps_5_0, D3D11)",
    "ANGLE (NVIDIA, NVIDIA GeForce GTX 1650 Direct3D11 vs_5_0 ps_5_0, D3D11)",
    "Mesa Intel(R) HD Graphics 520 (SKL GT2)",
    "AMD Radeon Pro 5500M OpenGL Engine",
    "Apple M1",
    "Adreno (TM) 640",
    "Mali-G76",
];

test("WebGL drawn in software is told by its renderer's name", () => {
    for (const name of Software) assert.equal(softwareWebgl(name), true, name);
    for (const name of Hardware) assert.equal(softwareWebgl(name), false, name);
});

test("the renderer that stays", () => {
    const gpu = Hardware[0];
    // [what is known, the renderer, the reason]
    const Cases = [
        [{ chosen: null, webglName: null }, "dom", "no WebGL"],
        [{ chosen: null, webglName: Software[0] }, "dom", "software WebGL"],
        [{ chosen: null, webglName: gpu }, "webgl", "WebGL"],
        [{ chosen: null, webglName: gpu, dom: 17, webgl: 9 }, "webgl", "WebGL"],
        [{ chosen: null, webglName: gpu, dom: 17, webgl: 17 }, "webgl", "WebGL"],
        [{ chosen: null, webglName: gpu, dom: 17, webgl: 45 }, "dom", "WebGL slower"],
        [{ chosen: "webgl", webglName: null }, "webgl", "chosen"],
        [{ chosen: "dom", webglName: gpu, dom: 30, webgl: 5 }, "dom", "chosen"],
        [{ chosen: "something else", webglName: Software[2] }, "dom", "software WebGL"],
    ];
    for (const [known, renderer, reason] of Cases)
        assert.deepEqual(chooseRenderer(known), { renderer, reason }, JSON.stringify(known));
});
