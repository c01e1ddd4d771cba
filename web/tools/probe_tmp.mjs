import { launchBrowser, serveFolder, WebDir, withoutWebgl } from "../tests/support.mjs";
const b = await launchBrowser(); const s = await serveFolder(WebDir);
for (const dom of [false, true, false, true]) {
  const c = await b.newContext({ viewport: { width: 1366, height: 768 } });
  if (dom) await c.addInitScript(withoutWebgl);
  const p = await c.newPage();
  await p.goto(s.origin + "/");
  await p.waitForFunction(() => window.addrmodesPage?.keyWaits > 0 && window.addrmodesPage.writesPending === 0, null, { polling: "raf" });
  const t = await p.evaluate(() => { const t0 = performance.now(); window.dispatchEvent(new Event("resize")); return [performance.now(), performance.now() - t0, performance.getEntriesByType("navigation")[0].domContentLoadedEventEnd]; });
  console.log(dom ? "dom" : "webgl", t.map(x => x.toFixed(1)));
  await c.close();
}
await b.close(); await s.close();
