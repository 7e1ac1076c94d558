# Embeds the built-in Earth picture: to be written.
