  // ---- long tables ----------------------------------------------------------------------
  // A table of thousands of rows is built a block at a time, as its blocks come near the
  // view; a block not built yet is one empty row of the height its rows will take. The rows
  // stay data until then, and find, copy and print read them from there (or build them all).

  var LONG_TABLE_ROWS = 200;
  var BLOCK_ROWS = 100;
  var longTables = [];
  var blockWatcher = null;

  function longTable(t, columns, rows, total) {
    var lt = { table: t, columns: columns, rows: rows, blocks: [], text: null };
    t.classList.add('long-table');
    t.style.setProperty('--row-height', '26px');
    // Placeholders are copies of one, made apart from the table and added at once: a table
    // of tens of thousands of rows has hundreds of them.
    var placeholder = el('tbody', 'rows-pending');
    var placeholderRow = el('tr', 'pending-row');
    var placeholderCell = el('td');
    placeholderCell.colSpan = columns.length;
    placeholderCell.style.height = 'calc(var(--row-height) * ' + BLOCK_ROWS + ')';
    placeholderRow.appendChild(placeholderCell);
    placeholder.appendChild(placeholderRow);
    var blocks = document.createDocumentFragment();
    for (var start = 0; start < total; start += BLOCK_ROWS) {
      var body = placeholder.cloneNode(true);
      var block = { start: start, end: Math.min(total, start + BLOCK_ROWS), body: body, built: false };
      if (block.end - block.start !== BLOCK_ROWS)
        body.firstChild.firstChild.style.height = 'calc(var(--row-height) * ' + (block.end - block.start) + ')';
      body.vellocBlock = block;
      blocks.appendChild(body);
      lt.blocks.push(block);
    }
    t.appendChild(blocks);
    t.vellocLongTable = lt;
    longTables.push(lt);
    buildBlock(lt, lt.blocks[0]);
    if (blockWatcher) lt.blocks.forEach(function (b) { if (!b.built) blockWatcher.observe(b.body); });
    return lt;
  }

  function buildBlock(lt, block) {
    // A block whose rows have not all come yet stays a placeholder until they have.
    if (block.built || block.end > lt.rows.length) return;
    block.built = true;
    if (blockWatcher) blockWatcher.unobserve(block.body);
    var body = block.body;
    clear(body);
    body.className = '';
    for (var i = block.start; i < block.end; i++) {
      var tr = tableRow(lt.columns, lt.rows[i], i);
      tr.vellocRow = i;
      body.appendChild(tr);
    }
  }

  // Blocks not built yet take the height the first block shows, once it shows.
  function measureRows(lt) {
    if (lt.measured) return;
    var first = lt.blocks[0];
    var height = first.body.offsetHeight;
    if (!first.built || height <= 0) return;
    lt.measured = true;
    lt.table.style.setProperty('--row-height', (height / (first.end - first.start)) + 'px');
  }

  function buildAllBlocks() {
    longTables.forEach(function (lt) { lt.blocks.forEach(function (b) { buildBlock(lt, b); }); });
  }

  function forgetLongTables() {
    if (blockWatcher) blockWatcher.disconnect();
    if (warmTimer) clearTimeout(warmTimer);
    warmTimer = 0;
    longTables = [];
  }

  function startBlockWatcher() {
    if (typeof IntersectionObserver !== 'function') return;
    blockWatcher = new IntersectionObserver(function (entries) {
      entries.forEach(function (e) {
        var block = e.target.vellocBlock;
        if (!e.isIntersecting || !block || block.built) return;
        var lt = e.target.parentNode && e.target.parentNode.vellocLongTable;
        if (!lt) return;
        measureRows(lt);
        buildBlock(lt, block);
      });
    }, { rootMargin: '1200px 0px' });
  }

  // The text of one cell as it shows; a cell given as a Node is built only when the column
  // has no text of its own.
  function cellText(c, row, i) {
    if (c.text) return text(c.text(row, i));
    var v = c.cell(row, i);
    if (v instanceof Node) return v.textContent;
    return text(v);
  }

  // The table's cell texts, lower-cased, each followed by U+0001 (which no query holds), in
  // one string, with where each row starts in it. Kept until the table's text changes; made
  // a slice at a time after a render (warmFindText), and finished here when find needs it.
  function longTableText(lt) {
    if (lt.text) return lt.text;
    extendFindText(lt, lt.rows.length);
    return lt.text;
  }

  function extendFindText(lt, upTo) {
    var w = lt.partial || (lt.partial = { parts: [], rowStart: [], at: 0, next: 0 });
    for (var i = w.next; i < upTo && i < lt.rows.length; i++) {
      var cells = '';
      // Lower-cased a cell at a time, so that a cell keeps its length where case mapping
      // would change it (the offsets below are the lower-cased text's).
      for (var c = 0; c < lt.columns.length; c++) cells += cellText(lt.columns[c], lt.rows[i], i).toLowerCase() + '\u0001';
      w.parts.push(cells);
      w.rowStart.push(w.at);
      w.at += cells.length;
      w.next = i + 1;
    }
    // The text of the rows so far; the rows' pieces are kept, so that rows appended later
    // only add theirs.
    if (w.next >= lt.rows.length) lt.text = { lower: w.parts.join(''), rowStart: w.rowStart.concat([w.at]) };
  }

  // Rows that came after the table was made: the table's text grows by theirs, and the
  // blocks they complete are built when near the view (observing again reports at once
  // whether they are).
  function appendRows(lt, rows) {
    var before = lt.rows.length;
    var total = lt.blocks.length ? lt.blocks[lt.blocks.length - 1].end : 0;
    for (var i = 0; i < rows.length && lt.rows.length < total; i++) lt.rows.push(obj(rows[i]));
    lt.text = null;
    lt.blocks.forEach(function (b) {
      if (b.built || b.end <= before || b.end > lt.rows.length) return;
      if (blockWatcher) { blockWatcher.unobserve(b.body); blockWatcher.observe(b.body); } else buildBlock(lt, b);
    });
  }

  // So that the first keystroke of a find does not wait for a long table's text, the text
  // is made in slices of a few milliseconds once the report is shown.
  var warmTimer = 0;
  function warmFindText() {
    if (warmTimer) clearTimeout(warmTimer);
    warmTimer = setTimeout(function slice() {
      warmTimer = 0;
      var lt = longTables.filter(function (t) { return !t.text; })[0];
      if (!lt) return;
      var start = lt.partial ? lt.partial.next : 0;
      extendFindText(lt, start + 2000);
      warmTimer = setTimeout(slice, 0);
    }, 50);
  }

  function longTableTextChanged() {
    longTables.forEach(function (lt) { lt.text = null; lt.partial = null; });
    if (longTables.length) warmFindText();
  }

  // The row holding offset `at` of the table's text.
  function rowAt(info, at) {
    var lo = 0, hi = info.rowStart.length - 2;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (info.rowStart[mid] <= at) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

  function longTableRowText(lt, i) {
    return lt.columns.map(function (c) { return cellText(c, lt.rows[i], i); }).join('\t');
  }

  function blockOfRow(lt, i) { return lt.blocks[Math.floor(i / BLOCK_ROWS)]; }

  function rowElement(lt, i) {
    var block = blockOfRow(lt, i);
    buildBlock(lt, block);
    return block.body.rows[i - block.start];
  }

  // ---- copy -------------------------------------------------------------------------
  // A selection that reaches into a long table copies the table's rows it spans, built or
  // not: the rows as tab-separated lines, and the text around them as the page gives it.

  function rangeText(range) {
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return selection.toString();
  }

  // The row of the table at a boundary point inside it: -1 in its head, else the row.
  function rowOfPoint(lt, node) {
    var e = node.nodeType === 1 ? node : node.parentNode;
    var tr = e.closest('tr');
    if (tr && tr.vellocRow !== undefined) return tr.vellocRow;
    var body = e.closest('tbody');
    if (body && body.vellocBlock) return body.vellocBlock.start;
    return -1;
  }

  function copyLongTables(event) {
    var selection = window.getSelection();
    if (!selection || !selection.rangeCount || !event.clipboardData) return;
    var range = selection.getRangeAt(0);
    var tables = longTables.filter(function (lt) { return isShownInPage(lt.table) && range.intersectsNode(lt.table); });
    if (tables.length === 0) return;
    var saved = range.cloneRange();
    var out = [];
    var cursor = document.createRange();
    cursor.setStart(saved.startContainer, saved.startOffset);
    try {
      tables.forEach(function (lt) {
        var t = lt.table;
        var startsInside = t.contains(saved.startContainer);
        var endsInside = t.contains(saved.endContainer);
        if (!startsInside) {
          cursor.setEndBefore(t);
          var before = rangeText(cursor);
          if (before !== '') out.push(before.replace(/\n+$/, ''));
        }
        var first = startsInside ? rowOfPoint(lt, saved.startContainer) : -1;
        var last = endsInside ? rowOfPoint(lt, saved.endContainer) : lt.rows.length - 1;
        if (first < 0) {
          out.push(lt.columns.map(function (c) { return text(c.title); }).join('\t'));
          first = 0;
        }
        for (var i = first; i <= last; i++) out.push(longTableRowText(lt, i));
        if (endsInside) cursor = null;
        else { cursor = document.createRange(); cursor.setStartAfter(t); }
      });
      if (cursor) {
        cursor.setEnd(saved.endContainer, saved.endOffset);
        var after = rangeText(cursor);
        if (after.replace(/\s+/g, '') !== '') out.push(after.replace(/^\n+/, ''));
      }
    } finally {
      selection.removeAllRanges();
      selection.addRange(saved);
    }
    event.clipboardData.setData('text/plain', out.join('\n'));
    event.preventDefault();
  }

