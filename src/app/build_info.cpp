namespace game { const char* gameName() { return "tarnwick"; } }
