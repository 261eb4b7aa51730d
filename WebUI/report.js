// The report page. Everything in a report and in a media-check payload comes from a file
// someone sent, so it only ever reaches the document as text (textContent, attribute values
// that are checked first), never as markup.
(function () {
  'use strict';

  var SECTION_IDS = ['overview', 'tracks', 'source-files', 'clip-events', 'linked-media', 'markers', 'warnings'];
  var SECTION_TITLES = {
    'overview': 'Overview',
    'tracks': 'Tracks',
    'source-files': 'Source files',
    'clip-events': 'Clip Events',
    'linked-media': 'Linked picture & media',
    'markers': 'Markers',
    'warnings': 'Findings'
  };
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

  // A definition list of label/value pairs; pairs without a value are left out.
  function facts(pairs) {
    var dl = el('dl', 'facts');
    pairs.forEach(function (p) {
      var value = p[1];
      if (value === null || value === undefined || (!(value instanceof Node) && text(value) === '')) return;
      dl.appendChild(el('dt', null, p[0]));
      dl.appendChild(el('dd', p[2] || null, value));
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

  // Each cell carries its column's title, which paper shows as the cell's label (a table's
  // heading row is not repeated on a new page).
  function tableRow(columns, row, i) {
    var tr = el('tr');
    columns.forEach(function (c) {
      var td = el('td', c.cls || null, c.cell(row, i));
      if (has(c.title)) td.setAttribute('data-label', c.title);
      tr.appendChild(td);
    });
    return tr;
  }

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

  function bulletList(items, emptyText) {
    items = arr(items).map(text).filter(function (s) { return s !== ''; });
    if (items.length === 0) return el('p', 'empty-note', emptyText);
    var ul = el('ul', 'plain-list');
    items.forEach(function (s) { ul.appendChild(el('li', null, s)); });
    return ul;
  }

  // ---- availability cells -------------------------------------------------------------

  // A cell built late (a long table's block) shows the state its reference has by then.
  function knownAvailability(refId, state) {
    if (current && current.checking) return { state: 'checking', note: '', found: '' };
    var known = current && current.availability;
    if (known) return Object.prototype.hasOwnProperty.call(known, refId) ? known[refId] : { state: 'not_checked', note: '', found: '' };
    return { state: state, note: '', found: '' };
  }

  function availabilityCell(refId, state) {
    var span = el('span', 'availability');
    span.setAttribute('data-ref', refId);
    var shown = knownAvailability(refId, state);
    setAvailability(span, shown.state, shown.note, shown.found);
    return span;
  }

  // The AAF's path as given may hold "." and ".." steps (a relative argument made absolute),
  // while the check reports where it found a file without them: drop them before comparing.
  function lexicalPath(path) {
    if (path.charAt(0) !== '/') return path;
    var parts = [];
    path.split('/').forEach(function (part) {
      if (part === '' || part === '.') return;
      if (part === '..') parts.pop();
      else parts.push(part);
    });
    return '/' + parts.join('/');
  }

  // Where a file matched by its name was found: its place in the AAF's folder when it is
  // there (the usual case, and the folder the check walks first), else its whole path.
  function foundPlace(found) {
    found = text(found);
    if (!found) return null;
    var aaf = lexicalPath(text(current && obj(current.report.input).path));
    var folder = aaf.slice(0, aaf.lastIndexOf('/') + 1);
    if (folder.length > 1 && found.indexOf(folder) === 0)
      return { words: 'in the AAF\u2019s folder: ', path: found.slice(folder.length) };
    return { words: 'at ', path: found };
  }

  function foundText(found) {
    var place = foundPlace(found);
    return place ? place.words + place.path : '';
  }

  function availabilityText(refId, state) {
    var shown = knownAvailability(refId, state);
    var s = text(shown.state) || 'not_checked';
    return [(AVAILABILITY_TEXT[s] || s) + text(shown.note), foundText(shown.found)].filter(has).join('\n');
  }

  // `found`: where a file matched by its name was found.
  function setAvailability(span, state, note, found) {
    state = text(state) || 'not_checked';
    span.setAttribute('data-state', state);
    clear(span);
    span.appendChild(el('span', 'availability-state', AVAILABILITY_TEXT[state] || state));
    if (note) span.appendChild(el('span', 'availability-note', note));
    var place = foundPlace(found);
    if (place) {
      var where = el('span', 'availability-found');
      where.appendChild(document.createTextNode(place.words));
      where.appendChild(isolated(place.path));
      span.appendChild(where);
    }
  }

  function eachAvailabilityCell(fn) {
    var cells = document.querySelectorAll('#report-body .availability');
    for (var i = 0; i < cells.length; i++) fn(cells[i], cells[i].getAttribute('data-ref'));
  }

  // ---- sections -----------------------------------------------------------------------

  function makeSection(id, title, count) {
    var section = el('section', 'report-section');
    section.setAttribute('data-section', id);
    section.id = 'section-' + id;
    var h = el('h2', 'section-head');
    var toggle = el('button', 'section-toggle', title);
    toggle.type = 'button';
    toggle.setAttribute('aria-expanded', 'true');
    toggle.addEventListener('click', function () {
      setCollapsed(section, !section.classList.contains('collapsed'));
      findableTextChanged();
    });
    h.appendChild(toggle);
    if (count !== undefined && count !== null) h.appendChild(el('span', 'section-count', grouped(count)));
    section.appendChild(h);
    var body = el('div', 'section-body');
    section.appendChild(body);
    return { section: section, body: body };
  }

  function setCollapsed(section, collapsed) {
    section.classList.toggle('collapsed', collapsed);
    var toggle = section.querySelector('.section-toggle');
    if (toggle) toggle.setAttribute('aria-expanded', collapsed ? 'false' : 'true');
  }

  function overviewSection(r) {
    var s = makeSection('overview', SECTION_TITLES['overview']);
    var sp = obj(r.source_properties), comp = obj(r.composition), input = obj(r.input);
    var files = obj(obj(r.summary).source_files);
    var fileCounts = [];
    if (num(files.count) !== null) fileCounts.push(grouped(files.count) + ' in all');
    if (num(files.embedded)) fileCounts.push(grouped(files.embedded) + ' embedded');
    if (num(files.linked)) fileCounts.push(grouped(files.linked) + ' linked');
    if (num(files.rendered)) fileCounts.push(grouped(files.rendered) + ' rendered');
    s.body.appendChild(facts([
      ['Composition', sp.name || comp.name],
      ['File', input.basename],
      ['File type', sp.file_type],
      ['File size', formatBytes(input.size_bytes)],
      ['Start timecode', sp.start_timecode, 'mono'],
      ['Timecode format', sp.timecode_format],
      ['Video frame rate', sp.video_frame_rate],
      ['Edit rate', comp.edit_rate, 'mono'],
      ['Length', comp.length_timecode, 'mono'],
      ['Tracks', grouped(comp.track_count)],
      ['Markers', grouped(comp.marker_count)],
      ['Audio sample rates', joinList(sp.audio_sample_rates, ' Hz')],
      ['Audio bit depths', joinList(sp.audio_bit_depths, '-bit')],
      ['Audio stored', joinList(sp.audio_file_types)],
      ['Source files', fileCounts.join(', ')],
      ['Created by', sp.created_by],
      ['Created', sp.created_at],
      ['Location', input.path, 'path']
    ]));
    return s.section;
  }

  function tracksSection(r) {
    var rows = arr(r.tracks).map(obj);
    var s = makeSection('tracks', SECTION_TITLES['tracks'], rows.length);
    s.body.appendChild(table([
      { title: '#', cls: 'num', cell: function (t) { return t.index; } },
      { title: 'Name', cell: function (t) { return t.name; } },
      { title: 'Kind', cell: function (t) { return t.kind === 'video' ? 'Video' : t.kind === 'audio' ? 'Audio' : t.kind; } },
      { title: 'Channels', cell: function (t) { return t.kind === 'video' ? '' : t.channel_format; } },
      { title: 'Length', cls: 'mono', cell: function (t) { return t.length_timecode; } },
      { title: 'Clips', cls: 'num', cell: function (t) { return grouped(t.clip_count); } },
      { title: 'Rendered', cls: 'num', cell: function (t) { return num(t.rendered_clip_count) ? grouped(t.rendered_clip_count) : ''; } }
    ], rows, 'No tracks.'));
    return s.section;
  }

  // The id the media check gives each linked source file: its mob id, and for
  // every later holder of an id already used (several channels of one source,
  // sources without a mob id) that id, "#" and its occurrence number, skipping
  // any text already taken; the check's own numbering, so that each row looks
  // up its own result. Embedded sources get none.
  function sourceReferenceIds(rows) {
    var ids = [];
    var original = Object.create(null), used = Object.create(null), seen = Object.create(null);
    var checked = function (m) { return m.is_embedded !== true && m.has_essence !== false; };
    rows.forEach(function (m) { if (checked(m)) original[text(m.mob_id)] = true; });
    rows.forEach(function (m, i) {
      if (!checked(m)) { ids[i] = null; return; }
      var id = text(m.mob_id);
      seen[id] = (seen[id] || 0) + 1;
      var count = seen[id];
      if (count === 1 && !used[id]) {
        used[id] = true;
        ids[i] = id;
        return;
      }
      var candidate;
      for (var n = count < 2 ? 2 : count; ; n++) {
        candidate = id + '#' + n;
        if (!original[candidate] && !used[candidate]) break;
      }
      used[candidate] = true;
      ids[i] = candidate;
    });
    return ids;
  }

  function sourceFilesSection(r) {
    var rows = arr(r.source_mobs).map(obj);
    var refIds = sourceReferenceIds(rows);
    var s = makeSection('source-files', SECTION_TITLES['source-files'], rows.length);
    s.body.appendChild(table([
      { title: 'Name', cell: function (m) { return m.name; } },
      { title: 'Stored', cell: function (m) { return m.is_embedded === true ? 'Embedded' : 'Linked'; } },
      { title: 'Format', cell: function (m) { return m.format_summary || m.container; } },
      { title: 'Rate', cls: 'num', cell: function (m) { return num(m.sample_rate) !== null ? m.sample_rate + ' Hz' : ''; } },
      { title: 'Bits', cls: 'num', cell: function (m) { return m.bit_depth; } },
      { title: 'Ch', cls: 'num', cell: function (m) { return m.channel_count; } },
      { title: 'Size', cls: 'num', cell: function (m) { return num(m.data_size_bytes) !== null ? formatBytes(m.data_size_bytes) : ''; } },
      { title: 'Recorded location', cls: 'path', cell: function (m) {
        return isolatedList(Array.isArray(m.linked_locations) ? m.linked_locations : m.linked_paths, '\n');
      } },
      { title: 'In timeline', cell: function (m) { return m.used_in_timeline === true ? (m.is_rendered === true ? 'Rendered' : 'Yes') : 'No'; } },
      { title: 'Availability', cell: function (m, i) { return refIds[i] === null ? '' : availabilityCell(refIds[i], m.availability); },
        text: function (m, i) { return refIds[i] === null ? '' : availabilityText(refIds[i], m.availability); } }
    ], rows, 'No source files.'));
    return s.section;
  }

  // A track's rate in edit units per second, read back from its length in edit units and the
  // same length as a timecode (whose frame field counts at that rate) or a clock time; null
  // when the length is too short to tell.
  function rateOfLength(units, shown) {
    units = num(units);
    var m = /^(\d+):(\d{2}):(\d{2})([:;.])(\d+)$/.exec(text(shown));
    if (units === null || units <= 0 || !m) return null;
    var seconds = Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]);
    if (m[4] === '.') {
      var ms = seconds * 1000 + Number(m[5]);
      return ms > 0 ? units * 1000 / ms : null;
    }
    return seconds > 0 ? (units - Number(m[5])) / seconds : null;
  }

  // A fade's length is counted in its track's edit units: frames at a picture rate, samples at
  // an audio rate. A track too short to tell goes by the composition's rate.
  function fadeUnits(r) {
    var byTrack = {};
    arr(r.tracks).map(obj).forEach(function (t) { byTrack[text(t.index)] = rateOfLength(t.length_edit_units, t.length_timecode); });
    var fallback = num(obj(r.composition).edit_rate_decimal);
    return function (clip) {
      var rate = byTrack[text(clip.track_index)];
      if (rate === null || rate === undefined) rate = fallback;
      if (rate === null || rate <= 0) return ['edit unit', 'edit units'];
      return rate >= 1000 ? ['sample', 'samples'] : ['frame', 'frames'];
    };
  }

  function fadeLength(n, unit) {
    return n + ' ' + (n === 1 ? unit[0] : unit[1]);
  }

  // `clipsToCome`: how many clips the application sends after the report (appendReportClips),
  // when it sends them apart.
  function clipEventsSection(r, clipsToCome) {
    var rows = arr(r.clips).map(obj);
    var total = Math.max(rows.length, clipsToCome || 0);
    var fadeUnitOf = fadeUnits(r);
    var s = makeSection('clip-events', SECTION_TITLES['clip-events'], total);
    // Source timecodes come only from a few kinds of file: a column empty in every clip is left out.
    s.body.appendChild(table(shownColumns([
      { title: 'Track', cls: 'num', cell: function (c) { return c.track_index; } },
      { title: '#', cls: 'num', cell: function (c) { return c.clip_index; } },
      { title: 'Clip', optional: true, cell: function (c) {
        if (c.is_rendered !== true) return c.name;
        var span = el('span');
        if (has(c.name)) span.appendChild(isolated(c.name));
        span.appendChild(document.createTextNode(has(c.name) ? ' (rendered)' : '(rendered)'));
        return span;
      } },
      { title: 'Source', optional: true, cell: function (c) { return c.source_file_name || c.source_basename; } },
      { title: 'In', cls: 'mono', cell: function (c) { return c.in_timecode; } },
      { title: 'Out', cls: 'mono', cell: function (c) { return c.out_timecode; } },
      { title: 'Duration', cls: 'mono', cell: function (c) { return c.duration_timecode; } },
      { title: 'Source in', cls: 'mono', optional: true, cell: function (c) { return c.source_in_timecode; } },
      { title: 'Source out', cls: 'mono', optional: true, cell: function (c) { return c.source_out_timecode; } },
      { title: 'Fades', cls: 'num', optional: true, cell: function (c) {
        var f = [], unit = fadeUnitOf(c);
        if (num(c.fade_in_edit_units) !== null) f.push('in ' + fadeLength(c.fade_in_edit_units, unit));
        if (num(c.fade_out_edit_units) !== null) f.push('out ' + fadeLength(c.fade_out_edit_units, unit));
        return f.join(', ');
      } }
    ], rows, rows.length >= total), rows, 'No clips.', total));
    var t = s.section.querySelector('table');
    if (current && t && t.vellocLongTable && total > rows.length) current.clipTable = t.vellocLongTable;
    return s.section;
  }

  // Clips of the current report sent apart from it, in order; `last` says that no more come.
  // False when the text is not a list of clips; a part for another report is ignored.
  function appendReportClips(requestId, partText, last) {
    if (!current || current.requestId !== requestId || !current.clipTable) return true;
    var part;
    try {
      part = JSON.parse(partText);
    } catch (e) {
      return false;
    }
    if (!Array.isArray(part)) return false;
    appendRows(current.clipTable, part);
    warmFindText();
    if (last) {
      current.clipTable = null;
      findableTextChanged();
    }
    return true;
  }

  function mediaCheckSummary() {
    var box = el('div', 'media-check');
    box.id = 'media-check-summary';
    fillMediaCheckSummary(box);
    return box;
  }

  function fillMediaCheckSummary(box) {
    clear(box);
    var mc = obj(current && current.mediaCheck);
    var state = current && current.checking ? 'checking' : text(mc.state) || 'not_checked';
    box.setAttribute('data-state', state);
    var headline;
    if (state === 'checking') headline = 'Checking linked media\u2026';
    else if (state === 'not_checked') headline = 'Linked media not checked yet.';
    else if (state === 'incomplete') headline = 'Linked media check incomplete.';
    else headline = 'Linked media checked.';
    box.appendChild(el('p', 'media-check-headline', headline));
    var counts = obj(mc.counts);
    var parts = [];
    ['readable', 'filename_match', 'not_found', 'unreadable', 'ambiguous', 'uncheckable'].forEach(function (k) {
      if (num(counts[k])) parts.push(grouped(counts[k]) + ' ' + AVAILABILITY_TEXT[k].toLowerCase());
    });
    // Where the check searched is the Searched row; the searched line says the same again. The
    // lines are labelled as the summary labels them.
    var lines = [['Linked media used on the timeline: ', mc.used_line], ['Linked media not used on the timeline: ', mc.not_used_line]]
      .filter(function (l) { return has(l[1]); });
    if (state !== 'checking' && state !== 'not_checked') {
      box.appendChild(facts([
        ['Results', parts.join(', ')],
        ['Searched', isolatedList(mc.scope, '\n')],
        ['Checked at', mc.checked_at],
        ['Limits', mc.limit_reached === true ? 'The check reached its search limits.' : '']
      ]));
      lines.forEach(function (l) {
        var line = el('p', 'media-check-line');
        line.appendChild(el('span', 'media-check-label', l[0]));
        line.appendChild(document.createTextNode(groupedCounts(l[1])));
        box.appendChild(line);
      });
      var ri = obj(current && current.recoveryMedia);
      if (has(ri.on_this_mac)) {
        box.appendChild(facts([
          ['On this computer', ri.on_this_mac],
          ['Qualifier', ri.qualifier],
          ['Missing', ri.missing],
          ['Not checked', ri.unchecked]
        ]));
      }
    }
    var caps = obj(window.Velloc && window.Velloc.capabilities);
    if (caps.folderCheck === true && current && state !== 'checking') {
      var b = el('button', 'folder-check no-print', 'Check a delivery folder\u2026');
      b.type = 'button';
      var requestId = current.requestId;
      b.addEventListener('click', function () {
        post('aafAction', { requestId: requestId, action: 'checkDeliveryFolder' });
      });
      box.appendChild(b);
    }
  }

  function linkedMediaSection(r) {
    var rows = arr(r.linked_media).map(obj);
    var s = makeSection('linked-media', SECTION_TITLES['linked-media'], rows.length);
    s.body.appendChild(mediaCheckSummary());
    // The check also looks for the linked source files (listed under Source files): an empty
    // list here must not read as "nothing was looked for".
    var linkedSources = arr(r.source_mobs).map(obj).some(function (m) { return m.is_embedded !== true && m.has_essence !== false; });
    s.body.appendChild(table([
      { title: 'Name', cell: function (m) { return m.name; } },
      { title: 'Kind', cell: function (m) { return m.kind; } },
      { title: 'Format', cell: function (m) { return m.format; } },
      { title: 'Recorded location', cls: 'path', cell: function (m) { return has(m.location) ? m.location : m.path; } },
      { title: 'Availability', cell: function (m, i) { return availabilityCell('linked:' + i, 'not_checked'); },
        text: function (m, i) { return availabilityText('linked:' + i, 'not_checked'); } }
    ], rows, linkedSources ? 'No picture or other media linked besides the source files.' : 'No linked picture or media files.'));
    return s.section;
  }

  function markersSection(r) {
    var rows = arr(r.markers).map(obj);
    var s = makeSection('markers', SECTION_TITLES['markers'], rows.length);
    // A marker's name holds its text, and its comment who set it and on which track.
    s.body.appendChild(table(shownColumns([
      { title: 'Position', cls: 'mono', cell: function (m) { return m.position_timecode; } },
      { title: '', cls: 'swatch-cell', cell: function (m) {
        var sw = el('span', 'swatch');
        // Only a plain six-digit colour reaches the style.
        if (/^#[0-9A-Fa-f]{6}$/.test(text(m.color))) sw.style.backgroundColor = m.color;
        else sw.classList.add('none');
        return sw;
      } },
      { title: 'Marker text', optional: true, cell: function (m) { return m.name; } },
      { title: 'Set by, on track', optional: true, cell: function (m) { return m.comment; } },
      { title: 'Track', cls: 'num', optional: true, cell: function (m) { return m.track_index; } }
    ], rows, true), rows, 'No markers.'));
    return s.section;
  }

  function severityText(sev) {
    return sev === 'action-needed' ? 'Action needed' : sev === 'caution' ? 'Caution' : text(sev);
  }

  function findingCard(f) {
    f = obj(f);
    var card = el('article', 'finding');
    var sev = text(f.severity);
    card.setAttribute('data-severity', sev === 'action-needed' || sev === 'caution' ? sev : 'other');
    var head = el('div', 'finding-head');
    head.appendChild(el('span', 'severity', severityText(sev)));
    head.appendChild(el('span', 'finding-family', f.family));
    card.appendChild(head);
    card.appendChild(el('h3', 'finding-title', f.title));
    if (has(f.consequence)) card.appendChild(el('p', 'finding-consequence', f.consequence));
    var affects = obj(f.affects);
    var tracks = arr(affects.tracks).map(text).filter(has);
    card.appendChild(facts([
      ['What to do', f.action],
      ['Sources', isolatedList(affects.sources, ', ')],
      ['Tracks', isolatedList(tracks, ', ')],
      ['Clips', num(affects.clip_count) ? grouped(affects.clip_count) : ''],
      ['Where', whereText(affects)],
      ['Files checked', filesCheckedText(f)],
      ['Checked', f.checked],
      ['Not known', f.unknown],
      ['Evidence', f.evidence_kind === 'local check' ? 'Check on this computer' : f.evidence_kind === 'file' ? 'The AAF file' : f.evidence_kind],
      ['Seen in testing', has(f.host_note) ? f.host_note + (has(obj(f.technical).host_note_date) ? ' (' + obj(f.technical).host_note_date + ')' : '') : '']
    ]));
    var files = arr(f.files).map(obj);
    if (files.length) {
      card.appendChild(table([
        { title: 'File', cell: function (x) { return x.name; } },
        { title: 'Expected at', cls: 'path', cell: function (x) { return x.expected_at; } },
        { title: 'Found at', cls: 'path', cell: function (x) { return x.found_at; } }
      ], files, ''));
    }
    var tech = obj(f.technical);
    var techText = [text(f.code)].concat(arr(tech.codes).map(text)).filter(has);
    card.appendChild(facts([
      ['Codes', techText.filter(function (c, i) { return techText.indexOf(c) === i; }).join(', '), 'mono'],
      ['Locations', locationsText(tech), 'path']
    ]));
    return card;
  }

  // The first time ranges, and how many clips are not among them.
  function whereText(affects) {
    var ranges = arr(affects.time_ranges).map(text).filter(has);
    if (!ranges.length) return '';
    var more = (num(affects.clip_count) || 0) - ranges.length;
    return ranges.join(', ') + (more > 0 ? ', and ' + grouped(more) + ' more' : '');
  }

  // A title counts source names; the check counts files, and one source's name can be on
  // several files. Said only where the two differ.
  function filesCheckedText(f) {
    var files = num(obj(f.technical).file_count);
    var sources = arr(obj(f.affects).sources).length;
    if (files === null || files === sources) return '';
    return grouped(files) + (files === 1 ? ' file' : ' files') + ' for ' + grouped(sources) +
      (sources === 1 ? ' source name' : ' source names');
  }

  // Each place once, with how many references use it, and how many more places there are.
  function locationsText(tech) {
    var places = [], more = 0;
    if (Array.isArray(tech.places)) {
      places = tech.places.map(obj).filter(function (p) { return has(p.path); })
        .map(function (p) { return { path: text(p.path), references: num(p.references) || 1 }; });
      more = num(tech.more_places) || 0;
    } else {
      var byPath = Object.create(null);
      arr(tech.locations).map(text).filter(has).forEach(function (l) {
        if (byPath[l]) byPath[l].references++;
        else places.push(byPath[l] = { path: l, references: 1 });
      });
    }
    var lines = places.map(function (p) {
      return p.path + (p.references > 1 ? ' (' + grouped(p.references) + ' references)' : '');
    });
    if (more > 0) lines.push('and ' + grouped(more) + (more === 1 ? ' more place' : ' more places'));
    return lines.join('\n');
  }

  function fillFindings(body, findings) {
    clear(body);
    findings = arr(findings);
    if (findings.length === 0) {
      body.appendChild(el('p', 'empty-note', 'No findings.'));
      return;
    }
    findings.forEach(function (f) { body.appendChild(findingCard(f)); });
  }

  function findingsSection(findings, id) {
    var s = makeSection(id, SECTION_TITLES['warnings'], arr(findings).length);
    s.body.classList.add('findings-body');
    fillFindings(s.body, findings);
    return s.section;
  }

  // ---- recovery report ----------------------------------------------------------------

  function recoveredValue(v, render) {
    v = obj(v);
    if (!('value' in v)) return null;
    var shown = render ? render(v.value) : text(v.value);
    if (shown === '' || shown === null) return null;
    var q = QUALIFIER_TEXT[text(v.qualifier)];
    if (!q) return shown;
    var wrap = el('span');
    wrap.appendChild(shown instanceof Node ? shown : isolated(shown));
    wrap.appendChild(el('span', 'qualifier', ' (' + q + ')'));
    return wrap;
  }

  function recoverySections(r) {
    var rec = obj(r.recovery);
    var out = [];
    var compact = obj(window.Velloc && window.Velloc.capabilities).compactRecovery === true;

    var hero = makeSection('outcome', 'Outcome');
    hero.section.classList.add('recovery-outcome');
    hero.body.appendChild(el('p', 'outcome-title', rec.outcome_title));
    hero.body.appendChild(el('p', 'outcome-detail', rec.outcome_detail));
    if (has(rec.host_note)) {
      var note = el('p', 'host-note', rec.host_note);
      if (has(obj(rec.technical).host_note_date)) note.appendChild(el('span', 'host-note-date', ' (' + obj(rec.technical).host_note_date + ')'));
      hero.body.appendChild(note);
    }
    out.push(hero.section);
    if (compact) return out;

    var next = makeSection('next-step', 'Next step');
    next.body.appendChild(el('p', 'next-step', rec.next_step));
    out.push(next.section);

    var happened = makeSection('what-happened', 'What happened', arr(rec.what_happened).length);
    // Byte counts in these sentences are grouped as sizes are elsewhere.
    happened.body.appendChild(bulletList(arr(rec.what_happened).map(function (line) {
      return text(line).replace(/\d{4,}(?= bytes)/g, groupDigits);
    }), 'Nothing was recorded.'));
    out.push(happened.section);

    var facts0 = obj(rec.recovered);
    var recovered = makeSection('recovered', 'What was recovered');
    recovered.body.appendChild(facts([
      ['Written by', recoveredValue(facts0.authored_by)],
      ['Written', recoveredValue(facts0.created_at)],
      ['AAF version', recoveredValue(facts0.aaf_spec_version)],
      ['Sequences', recoveredValue(facts0.candidate_sequences, function (list) {
        list = arr(list).map(obj);
        if (!list.length) return '';
        var ul = el('ul', 'plain-list');
        list.forEach(function (c) {
          var li = el('li');
          if (has(c.name)) {
            li.appendChild(document.createTextNode('\u201c'));
            li.appendChild(isolated(c.name));
            li.appendChild(document.createTextNode('\u201d'));
          } else {
            li.appendChild(document.createTextNode('Unnamed'));
          }
          li.appendChild(document.createTextNode(', ' + text(c.slot_count) + (c.slot_count === 1 ? ' slot' : ' slots') +
            (c.declared_top_level === true ? ', marked for delivery' : '')));
          ul.appendChild(li);
        });
        return ul;
      })],
      ['Source names read', recoveredValue(facts0.recovered_source_names)],
      ['Examples', recoveredValue(facts0.recovered_source_examples, function (l) { return isolatedList(l, ', '); })],
      ['Source files read', recoveredValue(facts0.recovered_essence_count)],
      ['Stored inside the file', recoveredValue(facts0.embedded_stream_count)]
    ]));
    var sources = arr(rec.media_sources).map(obj);
    if (!recovered.body.querySelector('.facts dt') && !sources.length) {
      recovered.body.appendChild(el('p', 'empty-note', 'No Sequence or media facts could be recovered safely.'));
    }
    if (sources.length) {
      recovered.body.appendChild(el('h3', 'sub-head', 'Media the file refers to'));
      recovered.body.appendChild(table([
        { title: 'Name', cell: function (m) { return m.name; } },
        { title: 'Recorded location', cls: 'path', cell: function (m) { return has(m.location) ? m.location : m.path; } },
        { title: 'Availability', cell: function (m) { return availabilityCell(text(m.id), 'not_checked'); },
          text: function (m) { return availabilityText(text(m.id), 'not_checked'); } }
      ], sources, ''));
      recovered.body.appendChild(mediaCheckSummary());
    }
    out.push(recovered.section);

    var unverified = makeSection('unverified', 'What could not be verified', arr(rec.unverified).length);
    unverified.body.appendChild(bulletList(rec.unverified, 'Nothing.'));
    out.push(unverified.section);

    out.push(findingsSection(r.findings, 'findings'));

    var tech = obj(rec.technical);
    var technical = makeSection('technical', 'Technical facts');
    technical.body.appendChild(facts([
      ['Reason', rec.reason_code, 'mono'],
      ['Codes', arr(rec.codes).concat(arr(tech.codes)).map(text).filter(function (c, i, all) { return has(c) && all.indexOf(c) === i; }).join(', '), 'mono'],
      ['Places in the file', arr(tech.locations).map(text).filter(has).join('\n'), 'path'],
      ['Location', tech.location, 'path'],
      ['File size', formatBytes(tech.file_size)],
      ['SHA-256', tech.file_hash, 'mono hash'],
      ['Engine', tech.engine_revision],
      ['Velloc version', tech.app_version],
      // What the evidence says; its record's reference is for the people who keep it.
      ['Evidence date', has(rec.host_note) ? tech.host_note_date : ''],
      ['Evidence', rec.host_note]
    ]));
    out.push(technical.section);
    return out;
  }

  // ---- layout, header and banner ------------------------------------------------------

  function normalizedLayout(order, hidden) {
    var seen = {};
    var ordered = [];
    arr(order).forEach(function (id) {
      if (SECTION_IDS.indexOf(id) >= 0 && !seen[id]) { seen[id] = true; ordered.push(id); }
    });
    SECTION_IDS.forEach(function (id) { if (!seen[id]) ordered.push(id); });
    var hiddenSet = {};
    arr(hidden).forEach(function (id) {
      // Findings are the reason the report exists; they can never be hidden.
      if (SECTION_IDS.indexOf(id) >= 0 && id !== 'warnings') hiddenSet[id] = true;
    });
    return { order: ordered, hidden: hiddenSet };
  }

  function layoutSections() {
    if (!current || current.kind !== 'standard') return;
    var body = $('report-body');
    var layout = current.layout;
    layout.order.forEach(function (id) {
      var section = body.querySelector('[data-section="' + id + '"]');
      if (!section) return;
      section.hidden = !!layout.hidden[id];
      body.appendChild(section);
    });
  }

  function fillMeta(r, fileName) {
    var v = obj(window.Velloc);
    var meta = $('report-meta');
    clear(meta);
    var bits = [];
    if (has(v.generatedAt)) bits.push('Generated ' + v.generatedAt);
    var version = has(v.version) ? v.version : text(obj(r.report_identity).app_version);
    if (has(version)) bits.push('Velloc ' + version);
    bits.forEach(function (b) { meta.appendChild(el('span', null, b)); });

    var title = $('report-title');
    clear(title);
    var name = text(obj(r.input).basename) || text(fileName);
    title.appendChild(el('h1', 'file-name', name));
    if (r.report_kind === 'standard') {
      var comp = text(obj(r.source_properties).name) || text(obj(r.composition).name);
      if (comp) title.appendChild(el('p', 'composition-name', comp));
    } else {
      title.appendChild(el('p', 'recovery-label', 'Recovery Report'));
    }
    fillOpenInApp(title);
  }

  // The preview's hand-off to the application: a link where the application can
  // be started from here, plain instructions where it cannot. The host replaces
  // either with its own explanation when starting the application failed.
  function fillOpenInApp(title) {
    var v = obj(window.Velloc);
    if (v.quicklook !== true) return;
    var p = el('p', 'open-in-app no-print');
    p.id = 'open-in-app';
    if (obj(v.capabilities).openInApp === true) {
      var link = el('a', 'open-in-app-link', 'Open in Velloc');
      link.href = '#';
      var requestId = current && current.requestId;
      link.addEventListener('click', function (e) {
        e.preventDefault();
        post('aafAction', { requestId: requestId, action: 'openInApp' });
      });
      p.appendChild(link);
    } else {
      p.textContent = 'Open Velloc and use File \u2192 Open to read this AAF.';
    }
    title.appendChild(p);
  }

  function setOpenInAppUnavailable(message) {
    var p = $('open-in-app');
    if (!p) return;
    clear(p);
    p.textContent = text(message);
  }

  function fillBanner(findings) {
    var banner = $('report-banner');
    clear(banner);
    findings = arr(findings).map(obj);
    if (!current || current.kind !== 'standard' || findings.length === 0) {
      banner.hidden = true;
      return;
    }
    var action = findings.filter(function (f) { return f.severity === 'action-needed'; }).length;
    var caution = findings.length - action;
    var parts = [];
    if (action) parts.push(action + (action === 1 ? ' finding needs action' : ' findings need action'));
    if (caution) parts.push(caution + (caution === 1 ? ' finding to note' : ' findings to note'));
    banner.setAttribute('data-severity', action ? 'action-needed' : 'caution');
    banner.appendChild(el('span', 'banner-text', parts.join(', ')));
    if (obj(window.Velloc && window.Velloc.capabilities).viewDetailsLink === true) {
      var link = el('a', 'banner-link no-print', 'View details');
      link.href = '#section-warnings';
      link.addEventListener('click', function (e) {
        e.preventDefault();
        var target = $('section-warnings');
        if (target) {
          setCollapsed(target, false);
          target.scrollIntoView();
          findableTextChanged();
        }
      });
      banner.appendChild(link);
    }
    banner.hidden = false;
  }

  function applyBrandValues(name, logo, aspect, zoom, offsetX, offsetY) {
    $('brand-name').textContent = text(name);
    var box = $('brand-logo');
    var img = $('brand-logo-img');
    // Only an inline image; anything else would be a request to somewhere.
    if (typeof logo !== 'string' || !/^data:image\/(png|jpeg|gif|webp|bmp|tiff|heic);base64,[A-Za-z0-9+\/=\s]*$/.test(logo)) {
      box.hidden = true;
      img.removeAttribute('src');
      return;
    }
    box.hidden = false;
    img.src = logo;
    var a = num(aspect) && aspect > 0 ? aspect : 1;
    var z = num(zoom) && zoom > 0 ? zoom : 1;
    var ox = num(offsetX) || 0, oy = num(offsetY) || 0;
    // The logo fits the box, is scaled by the zoom around the box's centre and moved by
    // offsets given as fractions of the box.
    var boxAspect = 4 / 3;
    var w = a >= boxAspect ? 100 : 100 * a / boxAspect;
    var h = a >= boxAspect ? 100 * boxAspect / a : 100;
    w *= z; h *= z;
    img.style.width = w + '%';
    img.style.height = h + '%';
    img.style.left = (50 - w / 2 + ox * 100) + '%';
    img.style.top = (50 - h / 2 + oy * 100) + '%';
  }

  // ---- the page's functions -----------------------------------------------------------

  // `clipsToCome`: how many clips the application sends apart, after this (appendReportClips).
  function renderReport(jsonText, fileName, clipsToCome) {
    if (typeof jsonText !== 'string') return false;
    var r;
    try {
      r = JSON.parse(jsonText);
    } catch (e) {
      return false;
    }
    if (!isObject(r)) return false;
    var kind = r.report_kind;
    if (kind !== 'standard' && kind !== 'recovery') return false;
    if (kind === 'recovery' && !isObject(r.recovery)) return false;

    var v = obj(window.Velloc);
    var generation = ++renderGeneration;
    var requestId = num(obj(r.report_identity).request_id);
    current = {
      kind: kind,
      report: r,
      fileName: text(fileName),
      requestId: requestId === null ? 0 : requestId,
      layout: normalizedLayout(v.sectionOrder, v.hiddenSections),
      mediaCheck: obj(r.media_check),
      recoveryMedia: null,
      checking: false,
      clipTable: null
    };

    var body = $('report-body');
    try {
      forgetLongTables();
      clear(body);
      fillMeta(r, fileName);
      applyBrandValues(v.brandName, v.brandLogo, v.brandLogoAspect, v.brandLogoZoom, v.brandLogoOffsetX, v.brandLogoOffsetY);
      if (kind === 'standard') {
        body.appendChild(overviewSection(r));
        body.appendChild(tracksSection(r));
        body.appendChild(sourceFilesSection(r));
        body.appendChild(clipEventsSection(r, Math.max(0, Math.floor(num(clipsToCome) || 0))));
        body.appendChild(linkedMediaSection(r));
        body.appendChild(markersSection(r));
        body.appendChild(findingsSection(r.findings, 'warnings'));
        layoutSections();
      } else {
        recoverySections(r).forEach(function (s) { body.appendChild(s); });
      }
      fillBanner(r.findings);
    } catch (e) {
      current = null;
      forgetLongTables();
      clear(body);
      return false;
    }
    document.documentElement.setAttribute('data-report-kind', kind);
    document.title = current.fileName ? current.fileName + ' \u2014 Velloc Report' : 'Velloc Report';
    showState('report');
    window.scrollTo(0, 0);
    if (longTables.length) warmFindText();
    findableTextChanged();
    var file = current.fileName;
    var id = current.requestId;
    // Tell the application once the rendered report has had its first layout.
    setTimeout(function () {
      if (generation === renderGeneration && current) post('aafReady', { file: file, requestId: id });
    }, 0);
    return true;
  }

  function showLoading(fileName) {
    renderGeneration++;
    current = null;
    $('loading-file').textContent = text(fileName);
    forgetLongTables();
    clear($('report-body'));
    showState('loading');
    findableTextChanged();
  }

  function showError(message, title) {
    renderGeneration++;
    current = null;
    forgetLongTables();
    clear($('report-body'));
    var t = $('error-title');
    t.textContent = text(title);
    t.hidden = !has(title);
    $('error-message').textContent = text(message);
    showState('error');
    findableTextChanged();
  }

  function applyLayout(order, hidden) {
    var layout = normalizedLayout(order, hidden);
    if (!current) return;
    current.layout = layout;
    layoutSections();
    findableTextChanged();
  }

  function applyBrand(name, logo, aspect, zoom, offsetX, offsetY) {
    applyBrandValues(name, logo, aspect, zoom, offsetX, offsetY);
    findableTextChanged();
  }

  function setMediaCheckState(requestId, state) {
    if (!current || requestId !== current.requestId) return;
    if (state !== 'checking') return;
    current.checking = true;
    longTableTextChanged();
    eachAvailabilityCell(function (cell) { setAvailability(cell, 'checking', '', ''); });
    var box = $('media-check-summary');
    if (box) fillMediaCheckSummary(box);
    findableTextChanged();
  }

  function applyMediaCheck(payloadText) {
    if (!current || typeof payloadText !== 'string') return;
    var p;
    try {
      p = JSON.parse(payloadText);
    } catch (e) {
      return;
    }
    // A payload belongs to one request; one that arrives for another is stale.
    if (!isObject(p) || num(p.request_id) === null || p.request_id !== current.requestId) return;
    var availability = obj(p.availability);
    var notes = obj(p.availability_note);
    var foundAt = obj(p.found_at);
    current.checking = false;
    if (isObject(p.media_check)) current.mediaCheck = p.media_check;
    current.recoveryMedia = isObject(p.recovery_media) ? p.recovery_media : null;
    var has_ = Object.prototype.hasOwnProperty;
    var known = {};
    Object.keys(availability).forEach(function (ref) {
      known[ref] = { state: text(availability[ref]), note: has_.call(notes, ref) ? text(notes[ref]) : '',
                     found: has_.call(foundAt, ref) ? text(foundAt[ref]) : '' };
    });
    // A reference the check did not name is shown as not checked, in built cells and late ones.
    current.availability = known;
    longTableTextChanged();
    eachAvailabilityCell(function (cell, ref) {
      var state = has_.call(availability, ref) ? text(availability[ref]) : 'not_checked';
      setAvailability(cell, state, has_.call(notes, ref) ? text(notes[ref]) : '',
                      has_.call(foundAt, ref) ? text(foundAt[ref]) : '');
    });
    var box = $('media-check-summary');
    if (box) fillMediaCheckSummary(box);
    if (Array.isArray(p.findings)) {
      var section = document.querySelector('#report-body [data-section="warnings"], #report-body [data-section="findings"]');
      if (section) {
        fillFindings(section.querySelector('.section-body'), p.findings);
        var count = section.querySelector('.section-count');
        if (count) count.textContent = grouped(p.findings.length);
      }
      fillBanner(p.findings);
    }
    findableTextChanged();
  }

  function collapseAllSections() {
    var sections = document.querySelectorAll('#report-body .report-section');
    for (var i = 0; i < sections.length; i++) setCollapsed(sections[i], true);
    findableTextChanged();
  }

  function expandAllSections() {
    var sections = document.querySelectorAll('#report-body .report-section');
    for (var i = 0; i < sections.length; i++) setCollapsed(sections[i], false);
    findableTextChanged();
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

  // ---- find ---------------------------------------------------------------------------
  // The page's text as find sees it: the text of everything shown (not in a hidden element
  // or a collapsed section), in document order, case-insensitive. A piece is a text node, or
  // a long table's rows as one text. Counting is one pass over it, and never moves the
  // selection; a step selects the next match and scrolls it into view, building its row
  // when the row is not built yet.

  function isShownElement(e) {
    if (e.hidden) return false;
    var tag = e.tagName;
    if (tag === 'SCRIPT' || tag === 'STYLE' || tag === 'TEXTAREA' || tag === 'TEMPLATE') return false;
    if (e.classList.contains('close-token')) return false;
    if (e.classList.contains('section-body') && e.parentNode && e.parentNode.classList &&
        e.parentNode.classList.contains('collapsed')) return false;
    return true;
  }

  function isShownInPage(node) {
    for (var e = node; e && e.nodeType === 1; e = e.parentNode) if (!isShownElement(e)) return false;
    return true;
  }

  function findPieces() {
    var pieces = [];
    function walk(node) {
      for (var n = node.firstChild; n; n = n.nextSibling) {
        if (n.nodeType === 3) {
          if (n.data !== '') pieces.push({ node: n, lower: n.data.toLowerCase() });
        } else if (n.nodeType === 1 && isShownElement(n)) {
          if (n.vellocLongTable) {
            var head = n.tHead;
            if (head) walk(head);
            pieces.push({ table: n.vellocLongTable, lower: longTableText(n.vellocLongTable).lower });
          } else {
            walk(n);
          }
        }
      }
    }
    walk(document.body);
    return pieces;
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
      if (p.node && p.node === node) return { piece: i, offset: range.startOffset, range: range };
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
    if (p.node) {
      range.setStart(p.node, offset);
      range.setEnd(p.node, offset + length);
      target = p.node.parentNode;
    } else {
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

  function vellocSetCloseToken(token) {
    closeToken = text(token);
    var marker = $('velloc-close-token');
    if (closeToken) marker.setAttribute('aria-label', closeToken);
    else marker.removeAttribute('aria-label');
    return true;
  }

  function vellocWithdrawCloseToken(token) {
    // Only the token that is shown can be withdrawn; a late withdrawal of an older one
    // leaves a newer token in place.
    if (text(token) === '' || text(token) !== closeToken) return;
    vellocSetCloseToken('');
  }

  // ---- a report pasted into the page in a plain browser --------------------------------

  function wirePaste() {
    var button = $('paste-show');
    button.addEventListener('click', function () {
      var status = $('paste-status');
      var ok = renderReport($('paste-input').value, '');
      status.textContent = ok ? '' : 'That text is not a Velloc report.';
    });
    $('collapse-all').addEventListener('click', collapseAllSections);
    $('expand-all').addEventListener('click', expandAllSections);
  }

  window.renderReport = renderReport;
  window.showLoading = showLoading;
  window.showError = showError;
  window.applyLayout = applyLayout;
  window.applyBrand = applyBrand;
  window.setMediaCheckState = setMediaCheckState;
  window.applyMediaCheck = applyMediaCheck;
  window.appendReportClips = appendReportClips;
  window.collapseAllSections = collapseAllSections;
  window.expandAllSections = expandAllSections;
  window.aafFindCount = aafFindCount;
  window.aafFindStep = aafFindStep;
  window.vellocSetCloseToken = vellocSetCloseToken;
  window.vellocWithdrawCloseToken = vellocWithdrawCloseToken;
  window.setOpenInAppUnavailable = setOpenInAppUnavailable;

  // Paper gets every row: a long table's blocks are all built before printing.
  window.addEventListener('beforeprint', buildAllBlocks);
  document.addEventListener('copy', copyLongTables);
  startBlockWatcher();
  wirePaste();
})();
