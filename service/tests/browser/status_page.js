// Opens the status page in Debian's chromium (headless, driven by playwright-core) and waits until
// it shows, live, a card arriving at reader r1 and then r1 going lost. Prints "ready" once the page
// shows r1 online, "seen" at the end; exits 1 when a wait runs out.
const { chromium } = require("playwright-core");

(async () => {
  const [url, uid] = process.argv.slice(2);
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
  try {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForSelector("#reader-r1 .c-state.online", { timeout: 20000 });
    console.log("ready");
    await page.waitForFunction(
      (uid) => [...document.querySelectorAll("#reader-r1 .event")].some((e) => e.textContent.includes("arrived") && e.textContent.includes(uid)),
      uid, { timeout: 20000 });
    await page.waitForSelector("#reader-r1 .c-state.lost", { timeout: 20000 });
    console.log("seen");
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
