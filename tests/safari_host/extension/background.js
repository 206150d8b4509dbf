// The test drives the native host from this service worker; nothing runs on its own.
