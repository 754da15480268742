// Interim: replaced by the native stack trace.
