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
  window.takeReportClipPart = takeReportClipPart;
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
