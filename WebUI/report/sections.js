  // ---- sections -----------------------------------------------------------------------

  // SECTION_LIST, the part before this one, is the list the program's settings come from.
  var SECTION_IDS = SECTION_LIST.map(function (s) { return s.id; });
  var SECTION_TITLES = {};
  SECTION_LIST.forEach(function (s) { SECTION_TITLES[s.id] = s.title; });
  function alwaysShown(id) {
    return SECTION_LIST.some(function (s) { return s.id === id && s.alwaysShown === true; });
  }

  // `countWords`: what the heading's count counts, where the section's body shows other counts.
  function makeSection(id, title, count, countWords) {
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
    if (count !== undefined && count !== null)
      h.appendChild(el('span', 'section-count', grouped(count) + (countWords ? ' ' + countWords : '')));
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
      ['Created', sp.created_at, 'date'],
      ['Location', pathText(input.path), 'path']
    ]));
    return s.section;
  }

  function tracksSection(r) {
    var rows = arr(r.tracks).map(obj);
    var s = makeSection('tracks', SECTION_TITLES['tracks'], rows.length);
    // Few files carry rendered clips: a Rendered column empty on every track is left out.
    s.body.appendChild(table(shownColumns([
      { title: '#', cls: 'num', cell: function (t) { return t.index; } },
      { title: 'Name', cell: function (t) { return t.name; } },
      { title: 'Kind', cell: function (t) { return t.kind === 'video' ? 'Video' : t.kind === 'audio' ? 'Audio' : t.kind; } },
      { title: 'Channels', cell: function (t) { return t.kind === 'video' ? '' : t.channel_format; } },
      { title: 'Length', cls: 'mono', cell: function (t) { return t.length_timecode; } },
      { title: 'Clips', cls: 'num', cell: function (t) { return grouped(t.clip_count); } },
      { title: 'Rendered', cls: 'num', optional: true, cell: function (t) { return num(t.rendered_clip_count) ? grouped(t.rendered_clip_count) : ''; } }
    ], rows, true), rows, 'No tracks.'));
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

  // A size in its unit and in bytes, each kept whole: a narrow window puts the bytes under it.
  function sizeCell(bytes) {
    if (num(bytes) === null) return '';
    var shown = formatBytes(bytes), at = shown.indexOf(' (');
    if (at < 0) return shown;
    var span = el('span');
    span.appendChild(el('span', 'size-part', shown.slice(0, at)));
    span.appendChild(document.createTextNode(' '));
    span.appendChild(el('span', 'size-part', shown.slice(at + 1)));
    return span;
  }

  function sourceFilesSection(r) {
    var rows = arr(r.source_mobs).map(obj);
    var refIds = sourceReferenceIds(rows);
    var s = makeSection('source-files', SECTION_TITLES['source-files'], rows.length);
    // A column no source fills (a size no file records, say) is left out and gives its room to
    // the others.
    s.body.appendChild(table(shownColumns([
      { title: 'Name', cell: function (m) { return nameText(m.name); }, text: function (m) { return m.name; } },
      { title: 'Stored', cell: function (m) { return m.is_embedded === true ? 'Embedded' : 'Linked'; } },
      { title: 'Format', optional: true, cell: function (m) { return m.format_summary || m.container; } },
      { title: 'Rate', cls: 'num', optional: true, cell: function (m) { return num(m.sample_rate) !== null ? m.sample_rate + ' Hz' : ''; } },
      { title: 'Bits', cls: 'num', optional: true, cell: function (m) { return m.bit_depth; } },
      { title: 'Ch', cls: 'num', optional: true, cell: function (m) { return m.channel_count; } },
      { title: 'Size', cls: 'num size', optional: true, cell: function (m) { return sizeCell(m.data_size_bytes); },
        text: function (m) { return num(m.data_size_bytes) !== null ? formatBytes(m.data_size_bytes) : ''; } },
      { title: 'Recorded location', cls: 'path', cell: function (m) {
        return pathList(Array.isArray(m.linked_locations) ? m.linked_locations : m.linked_paths);
      }, text: function (m) {
        return arr(Array.isArray(m.linked_locations) ? m.linked_locations : m.linked_paths).map(text).filter(has).join('\n');
      } },
      { title: 'In timeline', cell: function (m) { return m.used_in_timeline === true ? (m.is_rendered === true ? 'Rendered' : 'Yes') : 'No'; } },
      { title: 'Availability', cell: function (m, i) { return refIds[i] === null ? '' : availabilityCell(refIds[i], m.availability); },
        text: function (m, i) { return refIds[i] === null ? '' : availabilityText(refIds[i], m.availability); } }
    ], rows, true), rows, 'No source files.'));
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
      { title: 'Source', optional: true, cell: function (c) { return nameText(c.source_file_name || c.source_basename); },
        text: function (c) { return text(c.source_file_name || c.source_basename); } },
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

  // Clips of the current report sent apart from it, in order, as a list or its JSON text;
  // `last` says that no more come. False when the part is not a list of clips; a part for
  // another report is ignored.
  function appendReportClips(requestId, partText, last) {
    if (!current || current.requestId !== requestId || !current.clipTable) return true;
    var part = partText;
    if (typeof partText === 'string') {
      try {
        part = JSON.parse(partText);
      } catch (e) {
        return false;
      }
    }
    if (!Array.isArray(part)) part = clipsOfRows(part);
    if (!part) return false;
    appendRows(current.clipTable, part);
    warmFindText();
    if (last) {
      current.clipTable = null;
      findableTextChanged();
    }
    return true;
  }

  // A part as a table, { fields: [names], rows: [[values in the order of fields]] }: each row
  // becomes the clip it stands for, a null value a field the clip does not have. Null when
  // the part is not such a table. A name that is not a plain field name is passed over, so
  // that no row can reach the objects' shared prototype.
  function clipsOfRows(part) {
    if (!isObject(part) || !Array.isArray(part.fields) || !Array.isArray(part.rows)) return null;
    var fields = part.fields.map(function (f) {
      return typeof f === 'string' && /^[a-z][a-z0-9_]*$/.test(f) ? f : null;
    });
    var rows = part.rows, clips = [];
    for (var i = 0; i < rows.length; i++) {
      var values = rows[i], clip = {};
      if (Array.isArray(values)) {
        for (var f = 0; f < fields.length && f < values.length; f++) {
          if (fields[f] !== null && values[f] !== null && values[f] !== undefined) clip[fields[f]] = values[f];
        }
      }
      clips.push(clip);
    }
    return clips;
  }

  // The form the application sends a part in: { request_id, last, clips }, the clips a list
  // or a table of rows (clipsOfRows).
  function takeReportClipPart(p) {
    if (!isObject(p)) return false;
    return appendReportClips(p.request_id, p.clips, p.last === true);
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
        ['Clips\u2019 source files', parts.join(', ')],
        ['Searched', isolatedList(mc.scope, '\n')],
        ['Checked at', mc.checked_at, 'date'],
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
    // The heading counts the files listed here; the check's results count the source files
    // the clips play, listed under Source files.
    var s = makeSection('linked-media', SECTION_TITLES['linked-media'], rows.length, 'listed');
    s.body.appendChild(mediaCheckSummary());
    // The check also looks for the linked source files (listed under Source files): an empty
    // list here must not read as "nothing was looked for".
    var linkedSources = arr(r.source_mobs).map(obj).some(function (m) { return m.is_embedded !== true && m.has_essence !== false; });
    s.body.appendChild(table([
      { title: 'Name', cell: function (m) { return nameText(m.name); } },
      { title: 'Kind', cell: function (m) { return m.kind; } },
      { title: 'Format', cell: function (m) { return m.format; } },
      { title: 'Recorded location', cls: 'path', cell: function (m) { return pathText(has(m.location) ? m.location : m.path); } },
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
        { title: 'File', cell: function (x) { return nameText(x.name); } },
        { title: 'Expected at', cls: 'path', cell: function (x) { return pathText(x.expected_at); } },
        { title: 'Found at', cls: 'path', cell: function (x) { return pathText(x.found_at); } }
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
    if (places.length === 0) return '';
    var span = el('span');
    places.forEach(function (p, i) {
      if (i) span.appendChild(document.createTextNode('\n'));
      pathInto(span, p.path);
      if (p.references > 1) span.appendChild(document.createTextNode(' (' + grouped(p.references) + ' references)'));
    });
    if (more > 0) span.appendChild(document.createTextNode('\nand ' + grouped(more) + (more === 1 ? ' more place' : ' more places')));
    return span;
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

