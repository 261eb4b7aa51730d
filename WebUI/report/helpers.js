// The report page. Everything in a report and in a media-check payload comes from a file
// someone sent, so it only ever reaches the document as text (textContent, attribute values
// that are checked first), never as markup.
(function () {
  'use strict';

  var AVAILABILITY_TEXT = {
    'not_checked': 'Not checked',
    'checking': 'Checking\u2026',
    'readable': 'Found',
    'filename_match': 'Found by name',
    'not_found': 'Not found',
    'unreadable': 'Unreadable',
    'ambiguous': 'Several matches',
    'uncheckable': 'Can\u2019t be checked'
  };
  var QUALIFIER_TEXT = { 'partial': 'partial', 'lower_bound': 'at least' };

  // What the page currently shows; replaced by every render.
  var current = null;
  var renderGeneration = 0;
  var closeToken = '';

  // ---- small safe helpers -------------------------------------------------------------

  function $(id) { return document.getElementById(id); }

  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function arr(v) { return Array.isArray(v) ? v : []; }
  function obj(v) { return isObject(v) ? v : {}; }
  function text(v) {
    if (typeof v === 'string') return v;
    if (typeof v === 'number' && isFinite(v)) return String(v);
    return '';
  }
  function num(v) { return typeof v === 'number' && isFinite(v) ? v : null; }
  function has(v) { return text(v) !== ''; }

  function el(tag, cls, content) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (content !== undefined && content !== null) {
      if (content instanceof Node) e.appendChild(content);
      else e.textContent = text(content);
    }
    return e;
  }

  // A name or path from the file, isolated from the words around it, so a right-to-left mark
  // or override inside it cannot reorder the page's own text.
  function isolated(v) { return el('bdi', null, v); }

  // A name's text with places the line may break: after "/", "_", "-" and spaces, and before
  // a "." that does not start the name; a short extension is never cut, and stays with the word
  // before it. The engine breaks at these before breaking inside a word (only a part wider than
  // the line is cut), and find reads the name as one text across them.
  function breakableInto(parent, v) {
    var s = text(v), from = 0;
    var extension = s.lastIndexOf('.');
    if (extension < 1 || !/^\.[A-Za-z0-9]{1,5}$/.test(s.slice(extension))) extension = -1;
    var end = extension < 0 ? s.length : extension;
    for (var i = 1; i < end; i++) {
      var c = s.charAt(i), before = s.charAt(i - 1);
      var breakHere = (c === '.' && before !== '.' && before !== '/') ||
        ((before === '_' || before === '-' || before === ' ' || before === '/' || before === '\\') &&
         c !== ' ' && c !== '.');
      if (!breakHere) continue;
      parent.appendChild(namePart(s.slice(from, i)));
      parent.appendChild(document.createElement('wbr'));
      from = i;
    }
    if (from < end) parent.appendChild(namePart(s.slice(from, end)));
    if (extension >= 0) parent.appendChild(el('span', 'name-extension find-run', s.slice(extension)));
    return parent;
  }

  // A part of a name between its break points. A long one may be cut anywhere, but only where
  // the column is narrower than it; a short one is never cut.
  var LONG_NAME_PART = 12;
  function namePart(part) {
    if (part.length <= LONG_NAME_PART) return document.createTextNode(part);
    return el('span', 'long-name-part find-run', part);
  }

  // A file's name: isolated, with its break points.
  function nameText(v) {
    if (!has(v)) return '';
    return breakableInto(el('bdi', 'find-run'), v);
  }

  // A path reads left to right, from its first folder to its file, whatever script its names
  // are in: each name is isolated (a right-to-left name reads right to left inside its own
  // place), and the separators between them stay in the path's order.
  function pathInto(parent, v) {
    var s = text(v);
    var span = el('span', 'path-text find-run');
    span.setAttribute('dir', 'ltr');
    var parts = s.split(/([\/\\]+)/);
    parts.forEach(function (part, i) {
      if (part === '') return;
      if (i % 2 === 1) {
        span.appendChild(document.createTextNode(part));
        span.appendChild(document.createElement('wbr'));
      } else {
        span.appendChild(breakableInto(el('bdi'), part));
      }
    });
    parent.appendChild(span);
    return parent;
  }

  function pathText(v) {
    if (!has(v)) return '';
    return pathInto(el('span', 'find-run'), v);
  }

  // Several paths, one a line; '' when none.
  function pathList(values) {
    values = arr(values).map(text).filter(has);
    if (values.length === 0) return '';
    var span = el('span');
    values.forEach(function (v, i) {
      if (i) span.appendChild(document.createTextNode('\n'));
      pathInto(span, v);
    });
    return span;
  }

  // Several such texts, each isolated, joined by the page's own separator; '' when none.
  function isolatedList(values, separator) {
    values = arr(values).map(text).filter(has);
    if (values.length === 0) return '';
    var span = el('span');
    values.forEach(function (v, i) {
      if (i) span.appendChild(document.createTextNode(separator));
      span.appendChild(isolated(v));
    });
    return span;
  }

  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  function post(name, body) {
    try {
      var handlers = window.webkit && window.webkit.messageHandlers;
      if (handlers && handlers[name]) handlers[name].postMessage(body);
    } catch (e) {
      // A page shown in a plain browser has nobody to tell.
    }
  }

  function findableTextChanged() { post('aafFind', {}); }

  function showState(id) {
    ['empty', 'loading', 'error', 'report'].forEach(function (s) {
      $(s).hidden = s !== id;
    });
  }

  function formatBytes(n) {
    n = num(n);
    if (n === null) return '';
    var whole = String(Math.round(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
    if (n < 1024) return whole + ' bytes';
    var units = ['KB', 'MB', 'GB', 'TB'];
    var v = n, i = -1;
    while (v >= 1024 && i < units.length - 1) { v /= 1024; i++; }
    return v.toFixed(v < 10 ? 1 : 0) + ' ' + units[i] + ' (' + whole + ' bytes)';
  }

  // A count with its thousands grouped ("64,000"), as sizes already are.
  function grouped(n) {
    n = num(n);
    return n === null ? '' : groupDigits(String(Math.round(n)));
  }
  function groupDigits(digits) { return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ','); }

  // The counts that begin the parts of a media-check line ("75 files · 14 found"), grouped
  // the same way; names inside the line stay as they are.
  function groupedCounts(line) {
    return text(line).replace(/(^|\u00B7 )(\d{4,})(?= )/g, function (all, before, digits) {
      return before + groupDigits(digits);
    });
  }

  function isEmptyCell(v) {
    return v === null || v === undefined || (!(v instanceof Node) && text(v) === '');
  }

  // Columns marked `optional` are left out when empty in every row, and show a dash where a
  // row has nothing; `complete` says whether every row of the table is here to tell.
  function shownColumns(columns, rows, complete) {
    return columns.filter(function (c) {
      if (!c.optional || !complete) return true;
      return rows.some(function (row, i) { return !isEmptyCell(c.cell(row, i)); });
    }).map(function (c) {
      if (!c.optional) return c;
      var cell = c.cell;
      return Object.assign({}, c, { cell: function (row, i) {
        var v = cell(row, i);
        return isEmptyCell(v) ? '\u2014' : v;
      } });
    });
  }

  function joinList(values, suffix) {
    return arr(values).map(function (v) { return text(v) + (suffix || ''); })
      .filter(function (v) { return v !== ''; }).join(', ');
  }

  // A definition list of label/value pairs; pairs without a value are left out. Each pair is
  // a group of its own, so that on paper the next label starts below the longer of the two,
  // however either wraps.
  function facts(pairs) {
    var dl = el('dl', 'facts');
    pairs.forEach(function (p) {
      var value = p[1];
      if (value === null || value === undefined || (!(value instanceof Node) && text(value) === '')) return;
      var pair = el('div', 'fact');
      pair.appendChild(el('dt', null, p[0]));
      pair.appendChild(el('dd', p[2] || null, value));
      dl.appendChild(pair);
    });
    return dl;
  }

  // columns: [{title, cell(row, index) -> text or Node, cls, text(row, index) -> the cell's text
  // where cell gives a Node}]. `total`, when more than the rows given, is how many rows the
  // table will have: the rest come later (appendRows) and show where they belong as they do.
  function table(columns, rows, emptyText, total) {
    total = Math.max(rows.length, num(total) || 0);
    if (total === 0) return el('p', 'empty-note', emptyText);
    var wrap = el('div', 'table-wrap');
    var t = el('table', 'grid');
    var head = el('thead');
    var hr = el('tr');
    columns.forEach(function (c) { hr.appendChild(el('th', c.cls || null, c.title)); });
    head.appendChild(hr);
    t.appendChild(head);
    if (total > LONG_TABLE_ROWS) {
      longTable(t, columns, rows, total);
    } else {
      var body = el('tbody');
      rows.forEach(function (row, i) { body.appendChild(tableRow(columns, row, i)); });
      t.appendChild(body);
    }
    wrap.appendChild(t);
    return wrap;
  }

  var SHORT_VALUE = 20;

  // Each cell carries its column's title, which paper shows as the cell's label (a table's
  // heading row is not repeated on a new page).
  function tableRow(columns, row, i) {
    var tr = el('tr');
    columns.forEach(function (c) {
      var v = c.cell(row, i);
      var td = el('td', c.cls || null, v);
      if (has(c.title)) td.setAttribute('data-label', c.title);
      // A value of a few characters never wraps on screen ("WAV 16/32", "Mono"). Names and
      // states are built of their own parts, which keep themselves whole.
      if (!(v instanceof Node) && text(v).length <= SHORT_VALUE) td.classList.add('short');
      tr.appendChild(td);
    });
    return tr;
  }

  function bulletList(items, emptyText) {
    items = arr(items).map(text).filter(function (s) { return s !== ''; });
    if (items.length === 0) return el('p', 'empty-note', emptyText);
    var ul = el('ul', 'plain-list');
    items.forEach(function (s) { ul.appendChild(el('li', null, s)); });
    return ul;
  }

