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
      pathInto(where, place.path);
      span.appendChild(where);
    }
  }

  function eachAvailabilityCell(fn) {
    var cells = document.querySelectorAll('#report-body .availability');
    for (var i = 0; i < cells.length; i++) fn(cells[i], cells[i].getAttribute('data-ref'));
  }

