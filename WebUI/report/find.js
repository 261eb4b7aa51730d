  // ---- find ---------------------------------------------------------------------------
  // The page's text as find sees it: the text of the report, collapsed sections included (a
  // match there opens its section when it is selected), leaving out hidden elements, in
  // document order, case-insensitive. A piece is a run of text that reads as one: text nodes
  // joined across the break points and isolated names inside a name or path (find matches
  // across them), or a long table's rows as one text. Counting is one pass over it, and never
  // moves the selection; a step selects the next match and scrolls it into view, opening its
  // section and building its row when they are not yet.

  function isFindableElement(e) {
    if (e.hidden) return false;
    var tag = e.tagName;
    if (tag === 'SCRIPT' || tag === 'STYLE' || tag === 'TEXTAREA' || tag === 'TEMPLATE') return false;
    if (e.classList.contains('close-token')) return false;
    return true;
  }

  function isShownElement(e) {
    if (!isFindableElement(e)) return false;
    if (e.classList.contains('section-body') && e.parentNode && e.parentNode.classList &&
        e.parentNode.classList.contains('collapsed')) return false;
    return true;
  }

  function isShownInPage(node) {
    for (var e = node; e && e.nodeType === 1; e = e.parentNode) if (!isShownElement(e)) return false;
    return true;
  }

  // Elements inside one run of text: a break point, an isolated name, a name or path made of them.
  function joinsRun(e) {
    return e.tagName === 'WBR' || e.tagName === 'BDI' || e.classList.contains('find-run');
  }

  function findPieces() {
    var pieces = [];
    var run = null;
    function endRun() {
      if (run && run.lower !== '') pieces.push(run);
      run = null;
    }
    function addText(n) {
      if (n.data === '') return;
      if (!run) run = { nodes: [], starts: [], lower: '' };
      run.nodes.push(n);
      run.starts.push(run.lower.length);
      // Lower-cased a node at a time, so that offsets stay the node's own where case mapping
      // would change a length.
      var lower = n.data.toLowerCase();
      run.lower += lower.length === n.data.length ? lower : n.data;
    }
    function walk(node, inRun) {
      for (var n = node.firstChild; n; n = n.nextSibling) {
        if (n.nodeType === 3) {
          addText(n);
        } else if (n.nodeType === 1 && isFindableElement(n)) {
          if (n.vellocLongTable) {
            endRun();
            var head = n.tHead;
            if (head) walk(head, false);
            endRun();
            pieces.push({ table: n.vellocLongTable, lower: longTableText(n.vellocLongTable).lower });
          } else if (joinsRun(n)) {
            walk(n, true);
          } else {
            endRun();
            walk(n, false);
            endRun();
          }
        }
      }
      if (!inRun) endRun();
    }
    walk(document.body, false);
    endRun();
    return pieces;
  }

  // The node and offset in it of offset `at` of a run; the end of a node rather than the
  // start of the next when `atEnd`.
  function runPoint(p, at, atEnd) {
    for (var i = p.nodes.length - 1; i >= 0; i--) {
      if (p.starts[i] < at || (p.starts[i] === at && !(atEnd && i > 0))) return { node: p.nodes[i], offset: at - p.starts[i] };
    }
    return { node: p.nodes[0], offset: 0 };
  }

  function countIn(lower, q, before) {
    var n = 0, at = lower.indexOf(q);
    while (at >= 0 && (before === undefined || at < before)) {
      n++;
      at = lower.indexOf(q, at + q.length);
    }
    return n;
  }

  // Where the selection starts, as a piece and an offset in its text; null when it is not in
  // the page's shown text.
  function selectionPlace(pieces) {
    var selection = window.getSelection && window.getSelection();
    if (!selection || !selection.rangeCount) return null;
    var range = selection.getRangeAt(0);
    var node = range.startContainer;
    for (var i = 0; i < pieces.length; i++) {
      var p = pieces[i];
      if (p.nodes) {
        var k = p.nodes.indexOf(node);
        if (k >= 0) return { piece: i, offset: p.starts[k] + range.startOffset, range: range };
        continue;
      }
      if (p.table && p.table.table.contains(node)) {
        var td = (node.nodeType === 1 ? node : node.parentNode).closest('td');
        var tr = td && td.parentNode;
        if (!tr || tr.vellocRow === undefined) return null;
        var before = document.createRange();
        before.setStart(td, 0);
        before.setEnd(node, range.startOffset);
        var info = longTableText(p.table);
        var at = info.rowStart[tr.vellocRow];
        for (var c = 0; c < td.cellIndex; c++) at += cellText(p.table.columns[c], p.table.rows[tr.vellocRow], tr.vellocRow).length + 1;
        return { piece: i, offset: at + before.toString().length, range: range };
      }
    }
    return null;
  }

  function aafFindCount(query) {
    query = text(query);
    if (query === '') return { total: 0, index: 0 };
    var q = query.toLowerCase();
    var pieces = findPieces();
    var place = selectionPlace(pieces);
    var total = 0, index = 0;
    var onMatch = place && place.range.toString().toLowerCase() === q;
    for (var i = 0; i < pieces.length; i++) {
      var lower = pieces[i].lower;
      if (onMatch && place.piece === i) {
        // The selection is on a match when one of the counted matches starts where it does.
        var before = countIn(lower, q, place.offset);
        var next = lower.indexOf(q, 0);
        for (var k = 0; k < before; k++) next = lower.indexOf(q, next + q.length);
        if (next === place.offset) index = total + before + 1;
      }
      total += countIn(lower, q);
    }
    return { total: total, index: index };
  }

  // Selects the match at `offset` of piece `p` and scrolls it into view.
  function selectMatch(p, offset, length) {
    var range = document.createRange();
    var target;
    if (p.nodes) {
      var start = runPoint(p, offset, false), end = runPoint(p, offset + length, true);
      openSectionOf(start.node);
      range.setStart(start.node, start.offset);
      range.setEnd(end.node, end.offset);
      target = start.node.parentNode;
    } else {
      openSectionOf(p.table.table);
      var info = longTableText(p.table);
      var row = rowAt(info, offset);
      var tr = rowElement(p.table, row);
      var at = offset - info.rowStart[row];
      var c = 0;
      for (; c < p.table.columns.length; c++) {
        var cell = cellText(p.table.columns[c], p.table.rows[row], row);
        if (at <= cell.length) break;
        at -= cell.length + 1;
      }
      target = tr.cells[c] || tr;
      if (!placeInElement(range, target, at, length)) range.selectNodeContents(target);
    }
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    var box = range.getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight || (box.width === 0 && box.height === 0)) {
      target.scrollIntoView({ block: 'center' });
    }
  }

  // A match in a collapsed section opens it: the selection must be where the reader can see it.
  function openSectionOf(node) {
    var e = node.nodeType === 1 ? node : node.parentNode;
    var section = e && e.closest('.report-section.collapsed');
    if (section) setCollapsed(section, false);
  }

  // Sets the range to characters [at, at + length) of the element's text.
  function placeInElement(range, element, at, length) {
    var walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    var startSet = false, end = at + length, seen = 0;
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
      var len = n.data.length;
      if (!startSet && at <= seen + len) { range.setStart(n, at - seen); startSet = true; }
      if (startSet && end <= seen + len) { range.setEnd(n, end - seen); return true; }
      seen += len;
    }
    return false;
  }

  // One step of find: the next match after the selection (the previous one when going
  // backwards), from the top for a new search, wrapping at the ends. True when a match
  // is selected.
  function aafFindStep(query, backwards, newSearch) {
    query = text(query);
    if (query === '') return false;
    var q = query.toLowerCase();
    var pieces = findPieces();
    if (pieces.length === 0) return false;
    var place = newSearch ? null : selectionPlace(pieces);
    var n = pieces.length;
    var i, at;
    if (!backwards) {
      // From the start of the page, or just after where the selection starts.
      var from = place ? place.piece : 0;
      var offset = place ? place.offset + (place.range.collapsed ? 0 : 1) : 0;
      for (var k = 0; k <= n; k++) {
        i = (from + k) % n;
        at = pieces[i].lower.indexOf(q, k === 0 ? offset : 0);
        if (k === n) at = at >= 0 && at < offset ? at : -1;
        if (at >= 0) { selectMatch(pieces[i], at, q.length); return true; }
      }
    } else {
      var fromB = place ? place.piece : n - 1;
      var offsetB = place ? place.offset - 1 : Infinity;
      for (var m = 0; m <= n; m++) {
        i = ((fromB - m) % n + n) % n;
        if (m === 0 && offsetB < 0) continue;
        at = pieces[i].lower.lastIndexOf(q, m === 0 ? offsetB : Infinity);
        if (m === n) at = at > offsetB ? at : -1;
        if (at >= 0) { selectMatch(pieces[i], at, q.length); return true; }
      }
    }
    return false;
  }

