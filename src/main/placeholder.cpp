// Command table and start-up live here.
