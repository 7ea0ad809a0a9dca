#include "status_page.h"

namespace vorlexd {

const char* const kStatusPage = R"html(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>vorlexd</title>
<style>
body{font:14px system-ui,sans-serif;margin:2em;color:#222}
table{border-collapse:collapse}td,th{padding:.3em .8em;border-bottom:1px solid #ddd;text-align:left;vertical-align:top}
.online{color:#080}.lost{color:#c00}.stopped{color:#888}code{font-size:12px}
</style></head>
<body><h1>vorlexd <span id="site"></span></h1>
<table><thead><tr><th>reader</th><th>state</th><th>since</th><th>last events</th></tr></thead>
<tbody id="readers"></tbody></table>
<script>
"use strict";
const readers = new Map();
function row(name) {
  if (!readers.has(name)) {
    const tr = document.createElement("tr");
    tr.id = "reader-" + name;
    for (const k of ["name", "state", "since", "events"]) {
      const td = document.createElement("td");
      td.className = "c-" + k;
      tr.appendChild(td);
    }
    tr.querySelector(".c-name").textContent = name;
    document.getElementById("readers").appendChild(tr);
    readers.set(name, tr);
  }
  return readers.get(name);
}
function status(name, s) {
  const tr = row(name), cell = tr.querySelector(".c-state");
  cell.textContent = s.state;
  cell.className = "c-state " + s.state;
  tr.querySelector(".c-since").textContent = s.since;
}
function cardEvent(name, e) {
  const list = row(name).querySelector(".c-events"), line = document.createElement("div");
  line.className = "event";
  line.textContent = e.time + " " + e.event + (e.card ? " " + e.card.family + " " + e.card.uid : " " + e.dropped);
  list.prepend(line);
  while (list.children.length > 10) list.lastChild.remove();
}
fetch("/status").then(r => r.json()).then(s => {
  document.getElementById("site").textContent = s.site;
  for (const [name, st] of Object.entries(s.readers)) status(name, st);
  const feed = new EventSource("/events");
  feed.addEventListener("status", m => { const d = JSON.parse(m.data); status(d.reader, d.status); });
  feed.addEventListener("card", m => { const d = JSON.parse(m.data); cardEvent(d.reader, d.event); });
});
</script></body></html>
)html";

}  // namespace vorlexd
