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
      if (SECTION_IDS.indexOf(id) >= 0 && !alwaysShown(id)) hiddenSet[id] = true;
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

