// Writes from the Watch view, offered only when the gateway was started with --web-writes (and
// not --read-only). Each write goes over HTTP POST /write twice: first unconfirmed, so that the
// gateway itself says which device, address and value it would write, shown in a modal dialog;
// then, on yes, confirmed, and the gateway writes and reads back. Both carry the token of the
// latest hello: a page of another site cannot have it.
"use strict";

const write = {
  busy: false,     // a request is under way: the button waits for its answer
  pending: null,   // the item the open dialog is asking about
};

function writesOffered(on) {
  $("write-form").hidden = !on;
  $("write-off").hidden = on;
  // A token from an earlier connection is no longer good: a dialog left open would fail anyway.
  if (!on && $("write-confirm").open) closeConfirm();
}

// POSTs one item; resolves to {status, body} (body: the JSON answer, or {error} made here from
// whatever else came back or went wrong).
async function postWrite(item, confirmed) {
  try {
    // From the origin, not the page's address: opened as http://user:password@host/, the page's
    // address carries the credentials, and fetch refuses any URL that does (the browser sends
    // the ones it was given on its own).
    const response = await fetch(new URL("/write", location.origin), {
      method: "POST",
      headers: {"Content-Type": "application/json", "X-Zentriq-Token": state.hello.token || ""},
      body: JSON.stringify({item, confirmed}),
      cache: "no-store",
    });
    let body = null;
    try { body = await response.json(); } catch (e) { body = null; }
    if (!body || typeof body !== "object") {
      body = {error: "The gateway answered " + response.status + " " + response.statusText + "."};
    }
    return {status: response.status, body};
  } catch (e) {
    return {status: 0, body: {error: "No answer from the gateway: " + e.message}};
  }
}

function showWriteError(text) {
  const box = $("write-result");
  box.replaceChildren(el("p", "error", text));
}

function setBusy(on) {
  write.busy = on;
  $("write-go").disabled = on;
  $("write-yes").disabled = on;
  $("write-no").disabled = on;
}

async function askWrite() {
  if (write.busy) return;
  const item = $("write-item").value.trim();
  if (!item) return showWriteError("Type what to write, such as D100=250 or Y0=on.");
  $("write-result").replaceChildren();
  setBusy(true);
  const {status, body} = await postWrite(item, false);
  setBusy(false);
  if (status !== 200 || !Array.isArray(body.confirm)) {
    return showWriteError(body.error || "The gateway refused the write (" + status + ").");
  }
  write.pending = item;
  fillRows($("write-confirm-rows"), body.confirm, ["device", "address", "reference", "value"].map(field));
  $("write-confirm").showModal();
  $("write-no").focus();  // the safe answer is the one Enter gives
}

function closeConfirm() {
  write.pending = null;
  if ($("write-confirm").open) $("write-confirm").close();
}

const WRITTEN_COLUMNS = ["device", "address", "written", "read_back", "error"].map(field);

async function confirmWrite() {
  const item = write.pending;
  if (write.busy || !item) return;
  setBusy(true);
  const {status, body} = await postWrite(item, true);
  setBusy(false);
  closeConfirm();
  if (status !== 200 || !Array.isArray(body.written)) {
    return showWriteError(body.error || "The gateway refused the write (" + status + ").");
  }
  const table = el("table", "grid written");
  const head = table.createTHead().insertRow();
  for (const title of ["Device", "Address (hex)", "Written", "Read back", "Error"])
    head.appendChild(el("th", "", title));
  const tbody = table.createTBody();
  fillRows(tbody, body.written, WRITTEN_COLUMNS, (tr, w) => tr.classList.toggle("bad", Boolean(w.error)));
  const verdict = body.ok ? el("p", "ok", "Written and read back.") :
    el("p", "error", "Not every value was written: see the error column.");
  $("write-result").replaceChildren(verdict, table);
}

function cancelWrite() {
  if (write.busy) return;  // the write is under way: its outcome, not "nothing", is what to show
  closeConfirm();
  $("write-result").replaceChildren(el("p", "muted", "Nothing written."));
}

function setupWrite() {
  $("write-form").addEventListener("submit", (e) => { e.preventDefault(); askWrite(); });
  $("write-yes").addEventListener("click", confirmWrite);
  $("write-no").addEventListener("click", cancelWrite);
  // Escape closes the dialog: that is a no.
  $("write-confirm").addEventListener("cancel", (e) => { e.preventDefault(); cancelWrite(); });
}
