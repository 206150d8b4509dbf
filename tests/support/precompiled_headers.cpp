// Builds the precompiled header that every test source reuses; it has no code of its own.
