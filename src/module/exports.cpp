// The module's four exports.
