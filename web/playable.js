// The page's side of the playable: hands the engine its canvas, shows the store button when the
// game asks for the store, and keeps a record of those calls (the end-to-end test reads it).
(function () {
  'use strict';
  const host = {
    isReady: false,
    storeCalls: [],
    ready() {
      host.isReady = true;
      document.getElementById('loading').style.display = 'none';
    },
    openStore(url) {
      host.storeCalls.push({ url: url, at: performance.now() });
      document.getElementById('store').style.display = 'block';
      // An ad network's runtime would redirect here; the page itself stays, so the demo goes on.
      if (window.playableStoreRedirect) window.playableStoreRedirect(url);
    },
    status() {
      return window.Module && Module._playable_status ? JSON.parse(UTF8ToString(Module._playable_status())) : null;
    },
  };
  window.playableHost = host;
  window.Module = {
    canvas: document.getElementById('canvas'),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
})();
