// Reads the pixels of a PNG screenshot: 8 bits per channel, grey, RGB or RGBA, not interlaced (what
// Chromium writes). Gives { width, height, pixel(x, y) -> [r, g, b], alpha(x, y) } (alpha 255 where the
// picture has no alpha channel).
import { inflateSync } from "node:zlib";

export function decodePng(file) {
    if (file.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG file");
    let offset = 8, width = 0, height = 0, channels = 0;
    const data = [];
    while (offset < file.length) {
        const length = file.readUInt32BE(offset);
        const type = file.toString("latin1", offset + 4, offset + 8);
        const body = file.subarray(offset + 8, offset + 8 + length);
        if (type === "IHDR") {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            const [depth, colour, , , interlace] = body.subarray(8, 13);
            channels = { 0: 1, 2: 3, 6: 4 }[colour];
            if (depth !== 8 || !channels || interlace !== 0) throw new Error("a PNG of a kind not read here");
        } else if (type === "IDAT") {
            data.push(body);
        }
        offset += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const pixels = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = pixels.subarray(y * stride, (y + 1) * stride);
        const above = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
        for (let i = 0; i < stride; i++) {
            const left = i >= channels ? out[i - channels] : 0;
            const up = above[i];
            const upLeft = i >= channels ? above[i - channels] : 0;
            let predicted = 0;
            if (filter === 1) predicted = left;
            else if (filter === 2) predicted = up;
            else if (filter === 3) predicted = (left + up) >> 1;
            else if (filter === 4) {
                const p = left + up - upLeft;
                const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            } else if (filter !== 0) throw new Error(`PNG filter ${filter}`);
            out[i] = (line[i] + predicted) & 255;
        }
    }
    return {
        width, height,
        pixel(x, y) {
            const at = y * stride + x * channels;
            return channels === 1 ? [pixels[at], pixels[at], pixels[at]] : [pixels[at], pixels[at + 1], pixels[at + 2]];
        },
        alpha(x, y) {
            return channels === 4 ? pixels[y * stride + x * channels + 3] : 255;
        },
    };
}
