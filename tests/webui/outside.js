// A script beside the page's folder, never inside it: the page must never be able to load it.
window.__outside = 'ran';
