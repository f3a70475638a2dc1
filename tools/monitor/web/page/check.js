// The page's Check button and motion-axes guide. nem-monitor runs both (CheckSession.cpp,
// GuideSession.cpp) and sends their words; this script only shows them and sends the fixed
// commands {"type":"check"}, {"type":"guide","slot":N}, {"type":"guide-repeat"}, {"type":"guide-stop"}.
"use strict";

(() => {
  const kGuideSlots = 4;

  function element(tag, properties, children) {
    const node = document.createElement(tag);
    Object.assign(node, properties || {});
    for (const child of children || []) node.append(child);
    return node;
  }

  // The Check part: the button, what runs now, the note on the live figures, the verdicts.
  const checkButton = element("button", { type: "button", id: "check-run", textContent: "Check" });
  const checkProgress = element("p", { id: "check-progress" });
  checkProgress.setAttribute("role", "status");
  const checkNote = element("p", { id: "check-note", className: "note", hidden: true });
  const checkResults = element("ol", { id: "check-results" });
  const checkSummary = element("p", { id: "check-summary" });
  const checkPart = element("div", { id: "check-part" }, [
    element("h2", { textContent: "Checks (as nem-monitor --check)" }),
    checkButton, checkProgress, checkNote, checkResults, checkSummary]);

  function showResult(result) {
    const verdict = result.verdict.toUpperCase();
    const item = element("li", { className: "check-result" }, [
      element("span", { className: "verdict-" + result.verdict, textContent: verdict }), " ",
      element("b", { className: "check-name", textContent: result.name }), ": ",
      element("span", { className: "check-reason", textContent: result.reason })]);
    item.dataset.name = result.name;
    item.dataset.verdict = result.verdict;
    if (result.expected || result.actual)
      item.append(element("br"), "expected " + result.expected + ", actual " + result.actual);
    const link = element("a", { href: result.reference, target: "_blank",
                                textContent: result.reference.replace(/^\//, "") });
    link.rel = "noopener";
    item.append(element("br"), "see ", link);
    return item;
  }

  function onCheckMessage(message) {
    if (message.type === "check-progress") {
      checkButton.disabled = true;
      checkProgress.textContent = message.line;
      checkNote.textContent = message.note;
      checkNote.hidden = false;
    } else if (message.type === "check-report") {
      checkButton.disabled = false;
      checkNote.textContent = message.note;
      checkNote.hidden = !message.note;
      checkProgress.textContent = "";
      checkResults.replaceChildren(...message.results.map(showResult));
      checkSummary.textContent = message.summary;
    } else if (message.type === "check-refused") {
      checkProgress.textContent = message.reason;
    } else if (message.type === "check-failed") {
      checkButton.disabled = false;
      checkNote.hidden = true;
      checkProgress.textContent = message.reason;
    }
  }

  checkButton.addEventListener("click", () => {
    if (!window.nemStream.send({ type: "check" })) {
      checkProgress.textContent = "not connected to nem-monitor: reload the page";
      return;
    }
    checkButton.disabled = true;
    checkProgress.textContent = "starting the checks";
    checkResults.replaceChildren();
    checkSummary.textContent = "";
  });

  // The guide part: a slot to guide, then the window's step, progress, buttons and verdict.
  const guideSlot = element("select", { id: "guide-slot" });
  for (let slot = 0; slot < kGuideSlots; ++slot)
    guideSlot.append(element("option", { value: String(slot), textContent: "slot " + slot }));
  const guideStart = element("button", { type: "button", id: "guide-start",
                                         textContent: "Start guide" });
  const guideTitle = element("h3", { id: "guide-title" });
  const guideInstruction = element("p", { id: "guide-instruction" });
  const guideProgress = element("progress", { id: "guide-progress", max: 1, value: 0 });
  const guideStatus = element("p", { id: "guide-status" });
  guideStatus.setAttribute("role", "status");
  const guideRepeat = element("button", { type: "button", id: "guide-repeat",
                                          textContent: "Repeat step", disabled: true });
  const guideAgain = element("button", { type: "button", id: "guide-again",
                                         textContent: "Start again" });
  const guideClose = element("button", { type: "button", id: "guide-stop", textContent: "Close" });
  const guideOutcome = element("p", { id: "guide-outcome" });
  const guideRows = element("tbody");
  const guideTable = element("table", { id: "guide-table" }, [
    element("thead", {}, [element("tr", {}, ["Field", "Expected", "Actual", "Result"].map(
      (name) => element("th", { textContent: name })))]), guideRows]);
  const guideFindings = element("pre", { id: "guide-findings" });
  const guideVerdict = element("div", { id: "guide-verdict", hidden: true },
                               [guideOutcome, guideTable, guideFindings]);
  const guideWaiting = element("p", { id: "guide-waiting", textContent:
    "The verdict on every axis shows here once every step is seen." });
  const guideRun = element("div", { id: "guide-run", hidden: true }, [
    guideTitle, guideInstruction, guideProgress, guideStatus,
    element("div", {}, [guideRepeat, guideAgain, guideClose]), guideWaiting, guideVerdict]);
  const guidePart = element("div", { id: "guide-part" }, [
    element("h2", { textContent: "Motion axes" }),
    element("label", {}, ["Guide ", guideSlot]), " ", guideStart, guideRun]);

  let guidedSlot = null;
  let shownVerdict = "";

  function showVerdict(verdict, findingsText) {
    const key = JSON.stringify(verdict) + findingsText;
    if (key === shownVerdict) return;
    shownVerdict = key;
    guideOutcome.textContent = verdict.outcome === "no verdict" ? "No verdict"
                                                                : "Verdict: " + verdict.outcome;
    guideOutcome.className = verdict.allRight ? "" : "wrong";
    guideRows.replaceChildren(...verdict.rows.map((row) => {
      const result = !row.judged ? "-" : row.ok ? "ok" : "WRONG";
      const cell = element("td", { textContent: result, className: row.judged && !row.ok
                                                                   ? "wrong" : "" });
      return element("tr", {}, [element("td", { textContent: row.field }),
                                element("td", { textContent: row.expected }),
                                element("td", { textContent: row.judged ? row.actual
                                                                        : "not judged" }),
                                cell]);
    }));
    guideTable.hidden = verdict.rows.length === 0;
    guideFindings.textContent = findingsText;
  }

  function onGuideMessage(message) {
    if (message.type !== "guide" || message.slot !== guidedSlot) return;
    guideTitle.textContent = message.title;
    guideInstruction.textContent = message.instruction;
    guideProgress.value = message.progress;
    guideStatus.textContent = message.status;
    guideRepeat.disabled = !message.canRepeat;
    guideWaiting.hidden = message.done;
    guideVerdict.hidden = !message.done;
    if (message.done) showVerdict(message.verdict, message.findingsText);
  }

  function startGuide() {
    const slot = Number(guideSlot.value);
    if (!window.nemStream.send({ type: "guide", slot })) return;
    guidedSlot = slot;
    shownVerdict = "";
    guideRun.hidden = false;
    guideVerdict.hidden = true;
    guideWaiting.hidden = false;
    guideTitle.textContent = "Motion-axes guide for slot " + slot;
  }

  guideStart.addEventListener("click", startGuide);
  guideAgain.addEventListener("click", startGuide);
  guideRepeat.addEventListener("click", () => window.nemStream.send({ type: "guide-repeat" }));
  guideClose.addEventListener("click", () => {
    window.nemStream.send({ type: "guide-stop" });
    guidedSlot = null;
    guideRun.hidden = true;
  });
  guideSlot.addEventListener("change", () => {
    if (guidedSlot !== null) startGuide();
  });

  document.getElementById("checks").append(checkPart, guidePart);
  window.nemStream.listeners.push(onCheckMessage, onGuideMessage);
})();
