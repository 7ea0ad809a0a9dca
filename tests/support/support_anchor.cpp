// Keeps the support library non-empty whatever fixtures exist.
