namespace eng { const char* engineName() { return "tarnwick-engine"; } }
