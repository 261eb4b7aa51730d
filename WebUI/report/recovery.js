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
      ['Written', recoveredValue(facts0.created_at), 'date'],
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
        { title: 'Recorded location', cls: 'path', cell: function (m) { return pathText(has(m.location) ? m.location : m.path); } },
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
      ['Places in the file', pathList(tech.locations), 'path'],
      ['Location', pathText(tech.location), 'path'],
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

